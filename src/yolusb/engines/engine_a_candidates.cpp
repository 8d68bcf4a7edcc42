#include <algorithm>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_a_internal.h"

namespace yolusb::engines::detail {

namespace {

bool InEdgeBand(const EngineState& state, const TouchCandidate& c) {
    const double band = state.family.a->constants.edgeBand;
    return c.x < band || c.x > state.head.nX - 1 - band || c.y < band ||
           c.y > state.head.nY - 1 - band;
}

double ClampToLights(double value, int lights) {
    if (value < 0) {
        return 0;
    }
    if (value >= lights) {
        return lights - 1;
    }
    return value;
}

// Keeps the unflagged candidates in order and clears every flag; returns their number.
int Compact(EngineAArea& a, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (a.candidates[i].flag == 0) {
            a.compaction[kept++] = a.candidates[i];
        }
    }
    for (int i = 0; i < kept; ++i) {
        a.candidates[i] = a.compaction[i];
        a.candidates[i].flag = 0;
    }
    return kept;
}

}  // namespace

void StoreWord(std::uint8_t* bytes, int index, std::uint16_t value) {
    bytes[2 * index] = static_cast<std::uint8_t>(value);
    bytes[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

void ResetEngineA(EngineState& state) {
    EngineAArea& a = *state.family.a;
    a.ready = 0;
    state.head.smoothWindow = 3;
    a.previousCount = 0;
    a.previousCountCopy = 0;
    a.trackingStarted = 0;
    a.candidateCount = 0;
    a.blobCount = 0;
    std::memset(a.matched, 0, sizeof(a.matched));
    std::memset(a.candidateUsed, 0, sizeof(a.candidateUsed));
    std::memset(a.previouslyActive, 0, sizeof(a.previouslyActive));
    std::memset(a.active, 0, sizeof(a.active));
    std::memset(a.size, 0, sizeof(a.size));
    std::memset(state.head.outState, 0, sizeof(state.head.outState));
    a.constants = EngineAConstants{9.0, 3.0, 1.5, 3.0, 2.5, 6.0, 6.35, 25.4, 9.0};
    for (int j = 0; j < 16; ++j) {
        a.bitMasks[j] = static_cast<std::uint16_t>(1u << (15 - j));
        a.obliqueBitMasks[j] = a.bitMasks[j];
    }
}

bool ValidateHeadA(EngineStateHead& head, std::size_t frameBytes) {
    // Two lights per side at least: the scales divide by nX - 1 and nY - 1.
    if (head.nX < 2 || head.nY < 2 || frameBytes == 0 || frameBytes > head.bufferBytes ||
        head.frame == nullptr || head.baseline == nullptr) {
        return false;
    }
    head.scaleX = 32767.0 / (head.nX - 1);
    head.scaleY = 32767.0 / (head.nY - 1);
    return true;
}

int AcceptBlobs(EngineState& state, int minArea, int width, int height) {
    EngineAArea& a = *state.family.a;
    const int nX = state.head.nX;
    const int nY = state.head.nY;
    int accepted = 0;
    for (int b = 0; b < a.blobCount && accepted < kMaxCandidates; ++b) {
        const BlobRecord& blob = a.blobs[b];
        const int area = blob.Area();
        if (b > 0 && area < minArea) {
            break;  // sorted: no later blob is larger
        }
        TouchCandidate& c = a.candidates[accepted++];
        c = TouchCandidate{};
        c.x = ClampToLights(static_cast<double>(blob.sumX / blob.count) * (nX - 1) / width, nX);
        c.y = ClampToLights(static_cast<double>(blob.sumY / blob.count) * (nY - 1) / height, nY);
        c.extra[0] = area;
    }
    return accepted;
}

int RemoveNearEdgeArtefacts(EngineState& state, int count) {
    EngineAArea& a = *state.family.a;
    const double w = a.constants.nearWindow;
    for (int s = 0; s < count; ++s) {
        const TouchCandidate& big = a.candidates[s];
        if (big.flag != 0) {
            continue;
        }
        for (int p = s + 1; p < count; ++p) {
            TouchCandidate& small = a.candidates[p];
            if (small.flag == 0 && InEdgeBand(state, small) && big.x - w < small.x &&
                small.x < big.x + w && big.y - w < small.y && small.y < big.y + w) {
                small.flag = 1;
            }
        }
    }
    return Compact(a, count);
}

int RemoveNearArtefactsL(EngineState& state, int count) {
    EngineAArea& a = *state.family.a;
    constexpr double kWindow = 3.5;
    auto bounds = [](double centre, int lights, double& lo, double& hi) {
        lo = centre - kWindow;
        hi = centre + kWindow;
        if (lo < 0) {
            lo = 0;
        } else if (hi >= lights) {
            hi = lights - 1;
        }
    };
    for (int s = 0; s < count; ++s) {
        const TouchCandidate& big = a.candidates[s];
        if (big.flag != 0) {
            continue;
        }
        double x0, x1, y0, y1;
        bounds(big.x, state.head.nX, x0, x1);
        bounds(big.y, state.head.nY, y0, y1);
        for (int p = s + 1; p < count; ++p) {
            TouchCandidate& small = a.candidates[p];
            if (small.flag == 0 && x0 < small.x && small.x < x1 && y0 < small.y && small.y < y1) {
                small.flag = 1;
            }
        }
    }
    return Compact(a, count);
}

int RemoveCrossArtefacts(EngineState& state, int count, bool fixedWindows, double a0, double b0) {
    EngineAArea& a = *state.family.a;
    if (count < 3) {
        return count;
    }
    for (int h = count - 1; h >= 0; --h) {
        TouchCandidate& hc = a.candidates[h];
        if (hc.flag != 0) {
            continue;
        }
        double wa = a0, wb = b0;
        if (!fixedWindows && InEdgeBand(state, hc)) {
            wa = a.constants.edgeCrossWindowA;
            wb = a.constants.edgeCrossWindowB;
        }
        bool found = false;
        for (int q = 0; q < count && !found; ++q) {
            const TouchCandidate& qc = a.candidates[q];
            if (q == h || qc.flag != 0 || !(std::fabs(hc.x - qc.x) < wa) ||
                !(std::fabs(hc.y - qc.y) < wb)) {
                continue;
            }
            for (int p = 0; p < count && !found; ++p) {
                const TouchCandidate& pc = a.candidates[p];
                found = p != h && p != q && pc.flag == 0 && std::fabs(hc.y - pc.y) < wa &&
                        std::fabs(hc.x - pc.x) < wb;
            }
        }
        if (found) {
            hc.flag = 1;
        }
    }
    return Compact(a, count);
}

}  // namespace yolusb::engines::detail
