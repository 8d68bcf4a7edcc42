#include "platform/hid/hid_caps.h"

#include <algorithm>

namespace platform::hid {

using namespace platform::win32;

namespace {

constexpr std::uint32_t kFlagNullState = 0x40;

template <class Caps>
void FillCommon(Caps& c, const Field& f, const TopLevelCollection& tlc) {
    c.ReportID = f.reportId;
    c.BitField = static_cast<USHORT>(f.flags);
    c.LinkCollection = f.linkCollection;
    const CollectionNode& node = tlc.nodes[f.linkCollection];
    c.LinkUsage = node.usage;
    c.LinkUsagePage = node.usagePage;
    c.IsAbsolute = (f.flags & kFlagRelative) == 0;
}

template <class Caps>
void SetRange(Caps& c, const Field& f, USHORT& dataIndex) {
    c.IsRange = 1;
    c.UsagePage = static_cast<USAGE>(f.usageMin >> 16);
    c.Range.UsageMin = static_cast<USAGE>(f.usageMin);
    c.Range.UsageMax = static_cast<USAGE>(f.usageMax);
    const std::uint32_t span = f.usageMax - f.usageMin;
    c.Range.DataIndexMin = dataIndex;
    c.Range.DataIndexMax = static_cast<USHORT>(dataIndex + span);
    dataIndex = static_cast<USHORT>(dataIndex + span + 1);
}

template <class Caps>
void SetUsage(Caps& c, std::uint32_t usage, USHORT& dataIndex) {
    c.IsRange = 0;
    c.UsagePage = static_cast<USAGE>(usage >> 16);
    c.NotRange.Usage = static_cast<USAGE>(usage);
    c.NotRange.DataIndex = dataIndex++;
}

void AddButtons(HIDP_PREPARSED_DATA& data, int kind, const Field& f, const TopLevelCollection& tlc,
                USHORT& dataIndex) {
    HIDP_BUTTON_CAPS c{};
    FillCommon(c, f, tlc);
    if (f.isRange) {
        SetRange(c, f, dataIndex);
        data.buttons[kind].push_back(c);
        return;
    }
    for (std::uint32_t usage : f.usages) {
        SetUsage(c, usage, dataIndex);
        data.buttons[kind].push_back(c);
    }
}

void AddValues(HIDP_PREPARSED_DATA& data, int kind, const Field& f, const TopLevelCollection& tlc,
               USHORT& dataIndex) {
    HIDP_VALUE_CAPS c{};
    FillCommon(c, f, tlc);
    c.HasNull = (f.flags & kFlagNullState) != 0;
    c.BitSize = static_cast<USHORT>(std::min<std::uint32_t>(f.reportSize, 0xFFFF));
    c.UnitsExp = static_cast<ULONG>(f.unitExponent);
    c.Units = f.unit;
    c.LogicalMin = f.logicalMin;
    c.LogicalMax = f.logicalMax;
    c.PhysicalMin = f.physicalMin;
    c.PhysicalMax = f.physicalMax;
    if (f.isRange) {
        c.ReportCount = static_cast<USHORT>(std::min<std::uint32_t>(f.reportCount, 0xFFFF));
        SetRange(c, f, dataIndex);
        data.values[kind].push_back(c);
        return;
    }
    // Each listed usage takes one value; the last takes what is left of the count.
    const std::size_t n = std::min<std::size_t>(f.usages.size(), f.reportCount);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t count =
            (i + 1 == n) ? f.reportCount - static_cast<std::uint32_t>(i) : 1;
        c.ReportCount = static_cast<USHORT>(std::min<std::uint32_t>(count, 0xFFFF));
        SetUsage(c, f.usages[i], dataIndex);
        data.values[kind].push_back(c);
    }
}

}  // namespace

HIDP_PREPARSED_DATA BuildPreparsedData(const TopLevelCollection& tlc) {
    HIDP_PREPARSED_DATA data;
    USHORT dataIndex[3] = {0, 0, 0};
    for (const Field& f : tlc.fields) {
        if (!f.HasUsage() || f.reportCount == 0)
            continue;  // padding
        const int kind = static_cast<int>(f.kind);
        const bool button = !f.IsVariable() || f.reportSize == 1;
        if (button) {
            AddButtons(data, kind, f, tlc, dataIndex[kind]);
        } else {
            AddValues(data, kind, f, tlc, dataIndex[kind]);
        }
    }
    HIDP_CAPS& caps = data.caps;
    caps.Usage = tlc.usage;
    caps.UsagePage = tlc.usagePage;
    caps.InputReportByteLength = tlc.ByteLength(ReportKind::Input);
    caps.OutputReportByteLength = tlc.ByteLength(ReportKind::Output);
    caps.FeatureReportByteLength = tlc.ByteLength(ReportKind::Feature);
    caps.NumberLinkCollectionNodes = static_cast<USHORT>(tlc.nodes.size());
    caps.NumberInputButtonCaps = static_cast<USHORT>(data.buttons[0].size());
    caps.NumberInputValueCaps = static_cast<USHORT>(data.values[0].size());
    caps.NumberInputDataIndices = dataIndex[0];
    caps.NumberOutputButtonCaps = static_cast<USHORT>(data.buttons[1].size());
    caps.NumberOutputValueCaps = static_cast<USHORT>(data.values[1].size());
    caps.NumberOutputDataIndices = dataIndex[1];
    caps.NumberFeatureButtonCaps = static_cast<USHORT>(data.buttons[2].size());
    caps.NumberFeatureValueCaps = static_cast<USHORT>(data.values[2].size());
    caps.NumberFeatureDataIndices = dataIndex[2];
    return data;
}

}  // namespace platform::hid
