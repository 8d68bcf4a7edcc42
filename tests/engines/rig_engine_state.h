// An engine state as a device carries it, for rigs that run an engine without the driver's
// bring-up: the head, and every family's area, zeroed as bring-up hands them over.
#pragma once

#include <memory>

#include "yolusb/engines/engine_state.h"

namespace enginetest {

class RigEngineState {
  public:
    RigEngineState() {
        state_->family = {a_.get(), b_.get(), f_.get(), cd_.get(), e_.get()};
        a_->standard = standard_.get();
        a_->layoutL = layoutL_.get();
    }

    yolusb::engines::EngineState& operator*() const { return *state_; }
    yolusb::engines::EngineState* operator->() const { return state_.get(); }

  private:
    std::unique_ptr<yolusb::engines::EngineState> state_ =
        std::make_unique<yolusb::engines::EngineState>();
    std::unique_ptr<yolusb::engines::EngineAArea> a_ =
        std::make_unique<yolusb::engines::EngineAArea>();
    // Bring-up gives a device of engine A only the grids of its layout; a rig gives both always.
    std::unique_ptr<yolusb::engines::EngineAStandardGrids> standard_ =
        std::make_unique<yolusb::engines::EngineAStandardGrids>();
    std::unique_ptr<yolusb::engines::EngineALayoutLGrids> layoutL_ =
        std::make_unique<yolusb::engines::EngineALayoutLGrids>();
    std::unique_ptr<yolusb::engines::EngineBArea> b_ =
        std::make_unique<yolusb::engines::EngineBArea>();
    std::unique_ptr<yolusb::engines::EngineFArea> f_ =
        std::make_unique<yolusb::engines::EngineFArea>();
    std::unique_ptr<yolusb::engines::EngineCDArea> cd_ =
        std::make_unique<yolusb::engines::EngineCDArea>();
    std::unique_ptr<yolusb::engines::EngineEArea> e_ =
        std::make_unique<yolusb::engines::EngineEArea>();
};

}  // namespace enginetest
