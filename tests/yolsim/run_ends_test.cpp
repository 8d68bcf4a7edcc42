// Every run ends at its end time with every finger lifted, whatever the controller family: a
// finger that never lifts is lifted at the end, and a script longer than duration_ms is cut.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runner.h"

namespace yolsim {
namespace {

using nlohmann::json;

struct Family {
    const char* name;
    const char* device;  // the scenario's device keys for it
};

struct Script {
    const char* name;
    const char* touches;
    const char* duration;  // the scenario's duration_ms, or ""
    std::uint32_t endMs;
};

constexpr Family kFamilies[] = {
    {"legacy", R"("product_id": 1)"},
    {"point-frame", R"("product_id": "0x80")"},
    {"84", R"("product_id": "0x84", "screen_property": {"MaxPoints": 10})"},
    {"84L", R"("product_id": "0x84", "family": "84L")"},
    {"85", R"("product_id": "0x85")"},
    {"85alt", R"("product_id": "0x85", "family": "85alt")"},
};

constexpr Script kScripts[] = {
    // Down and moving, never up: the end is the last step plus the settle time.
    {"finger never lifts",
     R"([{"finger": 0, "t_ms": 100, "x_mm": 150, "y_mm": 100, "action": "down"},
         {"finger": 0, "t_ms": 200, "x_mm": 200, "y_mm": 120, "action": "move"}])",
     "", 200 + kSettleMs},
    // Lifts at 900, but the run lasts 400 ms: the finger lifts at 400 where it is then.
    {"duration shorter than the script",
     R"([{"finger": 0, "t_ms": 100, "x_mm": 150, "y_mm": 100, "action": "down"},
         {"finger": 0, "t_ms": 800, "x_mm": 250, "y_mm": 200, "action": "move"},
         {"finger": 0, "t_ms": 900, "action": "up"}])",
     R"(, "duration_ms": 400)", 400},
};

TEST(RunEnds, EveryFamilyEndsAtItsEndTimeWithEveryFingerLifted) {
    for (const Family& family : kFamilies) {
        for (const Script& script : kScripts) {
            SCOPED_TRACE(std::string(family.name) + ", " + script.name);
            const std::string text = std::string(R"({"devices": [{)") + family.device +
                                     R"(, "touches": )" + script.touches + "}]" + script.duration +
                                     "}";
            std::ostringstream out;
            ASSERT_EQ(RunScenario(ParseScenario(text), out), 0);

            std::map<unsigned, unsigned> lastTip;  // contact -> tip of its last report
            json summary;
            std::uint64_t lastReportMs = 0;
            std::istringstream lines(out.str());
            for (std::string line; std::getline(lines, line);) {
                const json object = json::parse(line);
                if (object.contains("summary")) {
                    summary = object["summary"];
                    continue;
                }
                lastReportMs = object["t_ms"].get<std::uint64_t>();
                const unsigned contact = object["contact"].get<unsigned>();
                const unsigned tip = object["tip"].get<unsigned>();
                if (tip != 0 || lastTip.contains(contact))
                    lastTip[contact] = tip;
            }
            ASSERT_FALSE(summary.is_null());
            EXPECT_EQ(summary["family"], nullptr);
            EXPECT_EQ(summary["per_device"][0]["family"], family.name);
            EXPECT_EQ(summary["t_ms"], script.endMs);
            EXPECT_LE(lastReportMs, script.endMs);
            ASSERT_FALSE(lastTip.empty()) << "the finger was never seen";
            for (const auto& [contact, tip] : lastTip)
                EXPECT_EQ(tip, 0u) << "contact " << contact << " is still down at the end";
        }
    }
}

}  // namespace
}  // namespace yolsim
