// The device rig as a GoogleTest fixture.
#pragma once

#include <gtest/gtest.h>

#include "pipeline_rig.h"

namespace pipeline_test {

class PipelineFixture : public ::testing::Test, public PipelineRig {
  protected:
    explicit PipelineFixture(sim::ControllerFamily family = sim::ControllerFamily::PointFrame,
                             platform::WindowsVersion version = {10, 0, 19045})
        : PipelineRig(family, version) {}
};

}  // namespace pipeline_test
