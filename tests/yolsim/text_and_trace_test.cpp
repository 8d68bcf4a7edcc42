// The readable views of a run: the text lines and the trace picture, on the sample scenarios.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "runner.h"
#include "scenario_files.h"
#include "support/own_temp_path.h"
#include "trace_picture.h"

namespace yolsim {
namespace {

using test_files::kScenarios;

const std::filesystem::path kReferenceTrace = YOLSIM_REFERENCE_TRACE;

Scenario FromFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return ParseScenario(text.str());
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

Surface LoadPng(const std::filesystem::path& path) {
    Surface surface(cairo_image_surface_create_from_png(path.c_str()));
    EXPECT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS) << path;
    return surface;
}

// Share of pixels of the same-sized pictures that differ visibly in any channel.
double DifferingShare(cairo_surface_t* a, cairo_surface_t* b) {
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    EXPECT_EQ(width, cairo_image_surface_get_width(b));
    EXPECT_EQ(height, cairo_image_surface_get_height(b));
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
        return 1;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    std::size_t differing = 0;
    for (int y = 0; y < height; ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(
            cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        const auto* rb = reinterpret_cast<const std::uint32_t*>(
            cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < width; ++x)
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((ra[x] >> shift) & 0xFF) -
                             static_cast<int>((rb[x] >> shift) & 0xFF)) > 40) {
                    ++differing;
                    break;
                }
    }
    return static_cast<double>(differing) / (static_cast<double>(width) * height);
}

TEST(TextAndTrace, SampleScenariosShowEachFrameAsALineAndDrawTheirPaths) {
    const std::regex frameLine(
        R"(\d+ ms  [\w-]+(  #\d+ \(-?\d+\.\d, -?\d+\.\d\) mm \(\d+, \d+\) px)*(  up( #\d+)+)?)");
    const auto dir = yol::testing::OwnTempPath("yolsim_text_and_trace");
    std::filesystem::create_directories(dir);
    for (const char* file : {"legacy_single_point.json", "replay_point_frames.json",
                             "scan84_two_fingers.json", "scan84L_one_finger.json"}) {
        SCOPED_TRACE(file);
        RunOptions options;
        options.baseDir = kScenarios;
        options.format = OutputFormat::Text;
        options.tracePath = dir / (std::string(file) + ".png");
        std::ostringstream out;
        ASSERT_EQ(RunScenario(FromFile(kScenarios / file), out, options), 0);

        std::istringstream lines(out.str());
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);)
            all.push_back(line);
        ASSERT_GE(all.size(), 3u);
        EXPECT_TRUE(all.back().starts_with("summary: ")) << all.back();
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            EXPECT_TRUE(std::regex_match(all[i], frameLine)) << all[i];
        // Every finger comes down and lifts in view.
        EXPECT_NE(all.front().find("#0 ("), std::string::npos) << all.front();
        EXPECT_NE(all[all.size() - 2].find("up #"), std::string::npos) << all[all.size() - 2];

        const Surface picture = LoadPng(options.tracePath);
        EXPECT_EQ(cairo_image_surface_get_height(picture.get()), kTraceMaxHeight);
    }
    std::filesystem::remove_all(dir);
}

TEST(TextAndTrace, DefaultScenarioTraceMatchesTheReferencePicture) {
    const auto path = yol::testing::OwnTempPath("yolsim_default_trace.png");
    RunOptions options;
    options.tracePath = path;
    std::ostringstream out;
    ASSERT_EQ(RunScenario(DefaultScenario(), out, options), 0);
    const Surface drawn = LoadPng(path);
    const Surface reference = LoadPng(kReferenceTrace);
    // Antialiasing may differ by a shade between cairo builds, not by a path.
    EXPECT_LT(DifferingShare(drawn.get(), reference.get()), 0.002);
    std::filesystem::remove(path);
}

TEST(TextAndTrace, APointOfTheTextViewIsInMillimetresAndMonitorPixels) {
    DeviceView view{"ts0", 708, 398, Monitor{1920, 0, 1920, 1080, 0}};
    const TextContact contacts[] = {{0, true, 32767, 0}, {1, true, 16384, 16384}, {2, false, 0, 0}};
    EXPECT_EQ(FormatTextFrame(120, view, contacts),
              "120 ms  ts0  #0 (708.0, 0.0) mm (3839, 0) px  #1 (354.0, 199.0) mm (2880, 540) px"
              "  up #2");
}

}  // namespace
}  // namespace yolsim
