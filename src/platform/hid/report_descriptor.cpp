#include "platform/hid/report_descriptor.h"

#include <algorithm>
#include <array>
#include <limits>

namespace platform::hid {

namespace {

// Longest report we accept: the byte length must fit the 16-bit lengths of the capabilities.
constexpr std::uint64_t kMaxReportBits = (std::numeric_limits<std::uint16_t>::max() - 1) * 8ull;
constexpr std::size_t kMaxPushDepth = 16;
constexpr std::size_t kMaxCollectionDepth = 32;
constexpr std::size_t kMaxLocalUsages = 4096;

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag : std::uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC,
};

enum GlobalTag : std::uint8_t {
    kUsagePage = 0x0,
    kLogicalMin = 0x1,
    kLogicalMax = 0x2,
    kPhysicalMin = 0x3,
    kPhysicalMax = 0x4,
    kUnitExponent = 0x5,
    kUnit = 0x6,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};

enum LocalTag : std::uint8_t {
    kUsage = 0x0,
    kUsageMin = 0x1,
    kUsageMax = 0x2,
};

struct GlobalState {
    std::uint16_t usagePage = 0;
    std::int32_t logicalMin = 0, logicalMax = 0;
    std::uint32_t logicalMaxRaw = 0;
    std::uint8_t logicalMaxSize = 0;
    std::int32_t physicalMin = 0, physicalMax = 0;
    std::uint32_t physicalMaxRaw = 0;
    std::uint8_t physicalMaxSize = 0;
    std::int32_t unitExponent = 0;
    std::uint32_t unit = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

struct LocalState {
    std::vector<std::uint32_t> usages;
    bool haveMin = false, haveMax = false;
    std::uint32_t usageMin = 0, usageMax = 0;
    std::uint8_t minSize = 0, maxSize = 0;
};

std::int32_t SignExtend(std::uint32_t value, std::uint8_t size) {
    switch (size) {
        case 1:
            return static_cast<std::int8_t>(value);
        case 2:
            return static_cast<std::int16_t>(value);
        default:
            return static_cast<std::int32_t>(value);
    }
}

// A maximum is read as unsigned when the minimum is not negative, so that 0..255 in one byte
// (26 FF 00 is the two-byte form; 25 FF the one-byte form) means what its writer meant.
std::int32_t ResolveMaximum(std::int32_t minimum, std::uint32_t raw, std::uint8_t size) {
    if (minimum >= 0)
        return static_cast<std::int32_t>(raw);
    return SignExtend(raw, size);
}

// A usage of fewer than four bytes takes the current usage page.
std::uint32_t Extend(std::uint32_t usage, std::uint8_t size, std::uint16_t page) {
    if (size == 4)
        return usage;
    return (static_cast<std::uint32_t>(page) << 16) | (usage & 0xFFFF);
}

class Parser {
  public:
    explicit Parser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    ParseResult Run() {
        ParseResult result;
        while (pos_ < bytes_.size()) {
            itemStart_ = pos_;
            if (!Step()) {
                result.errorOffset = itemStart_;
                result.error = error_;
                return result;
            }
        }
        if (!openNodes_.empty())
            return Fail(result, bytes_.size(), "collection not closed");
        if (descriptor_.collections.empty())
            return Fail(result, bytes_.size(), "no top-level collection");
        result.ok = true;
        result.descriptor = std::move(descriptor_);
        return result;
    }

  private:
    static ParseResult& Fail(ParseResult& r, std::size_t offset, const char* message) {
        r.errorOffset = offset;
        r.error = message;
        return r;
    }

    bool Error(const char* message) {
        error_ = message;
        return false;
    }

    bool Step() {
        const std::uint8_t prefix = bytes_[pos_++];
        if (prefix == 0xFE)
            return SkipLongItem();
        static constexpr std::array<std::uint8_t, 4> kSizes{0, 1, 2, 4};
        const std::uint8_t size = kSizes[prefix & 0x3];
        if (bytes_.size() - pos_ < size)
            return Error("item runs past the end");
        std::uint32_t data = 0;
        for (std::uint8_t i = 0; i < size; ++i)
            data |= std::uint32_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += size;
        const std::uint8_t type = (prefix >> 2) & 0x3;
        const std::uint8_t tag = prefix >> 4;
        switch (type) {
            case kMain:
                return Main(tag, data);
            case kGlobal:
                return Global(tag, data, size);
            case kLocal:
                return Local(tag, data, size);
            default:
                return Error("reserved item type");
        }
    }

    bool SkipLongItem() {
        if (bytes_.size() - pos_ < 2)
            return Error("long item runs past the end");
        const std::size_t dataSize = bytes_[pos_];
        pos_ += 2;
        if (bytes_.size() - pos_ < dataSize)
            return Error("long item runs past the end");
        pos_ += dataSize;
        return true;
    }

    bool Global(std::uint8_t tag, std::uint32_t data, std::uint8_t size) {
        GlobalState& g = global_;
        switch (tag) {
            case kUsagePage:
                g.usagePage = static_cast<std::uint16_t>(data);
                return true;
            case kLogicalMin:
                g.logicalMin = SignExtend(data, size);
                return true;
            case kLogicalMax:
                g.logicalMaxRaw = data;
                g.logicalMaxSize = size;
                return true;
            case kPhysicalMin:
                g.physicalMin = SignExtend(data, size);
                return true;
            case kPhysicalMax:
                g.physicalMaxRaw = data;
                g.physicalMaxSize = size;
                return true;
            case kUnitExponent:
                // Values 0x8..0xF of the low nibble are -8..-1.
                g.unitExponent = (size == 1 && data <= 0xF)
                                     ? ((data & 0x8) ? int(data) - 16 : int(data))
                                     : SignExtend(data, size);
                return true;
            case kUnit:
                g.unit = data;
                return true;
            case kReportSize:
                g.reportSize = data;
                return true;
            case kReportId:
                if (data == 0 || data > 0xFF)
                    return Error("report id out of range 1..255");
                if (!descriptor_.collections.empty() && !descriptor_.usesReportIds &&
                    hadMainWithoutId_)
                    return Error("report id after reports without one");
                g.reportId = static_cast<std::uint8_t>(data);
                descriptor_.usesReportIds = true;
                return true;
            case kReportCount:
                g.reportCount = data;
                return true;
            case kPush:
                if (stack_.size() >= kMaxPushDepth)
                    return Error("push stack overflow");
                stack_.push_back(g);
                return true;
            case kPop:
                if (stack_.empty())
                    return Error("pop without push");
                g = stack_.back();
                stack_.pop_back();
                return true;
            default:
                return Error("reserved global item");
        }
    }

    bool Local(std::uint8_t tag, std::uint32_t data, std::uint8_t size) {
        LocalState& l = local_;
        switch (tag) {
            case kUsage:
                if (l.usages.size() >= kMaxLocalUsages)
                    return Error("too many usages");
                l.usages.push_back(data);
                usageSizes_.push_back(size);
                return true;
            case kUsageMin:
                l.haveMin = true;
                l.usageMin = data;
                l.minSize = size;
                return true;
            case kUsageMax:
                l.haveMax = true;
                l.usageMax = data;
                l.maxSize = size;
                return true;
            default:
                // Designators, strings and delimiters do not shape the reports.
                return true;
        }
    }

    void ClearLocal() {
        local_ = LocalState{};
        usageSizes_.clear();
    }

    bool Main(std::uint8_t tag, std::uint32_t data) {
        bool ok = true;
        switch (tag) {
            case kCollection:
                ok = OpenCollection(static_cast<std::uint8_t>(data));
                break;
            case kEndCollection:
                ok = CloseCollection();
                break;
            case kInput:
                ok = AddField(ReportKind::Input, data);
                break;
            case kOutput:
                ok = AddField(ReportKind::Output, data);
                break;
            case kFeature:
                ok = AddField(ReportKind::Feature, data);
                break;
            default:
                ok = Error("reserved main item");
        }
        ClearLocal();
        return ok;
    }

    std::uint32_t FirstUsage() const {
        if (!local_.usages.empty())
            return Extend(local_.usages[0], usageSizes_[0], global_.usagePage);
        if (local_.haveMin)
            return Extend(local_.usageMin, local_.minSize, global_.usagePage);
        return std::uint32_t{global_.usagePage} << 16;
    }

    bool OpenCollection(std::uint8_t type) {
        if (openNodes_.size() >= kMaxCollectionDepth)
            return Error("collections nested too deep");
        const std::uint32_t usage = FirstUsage();
        CollectionNode node;
        node.usagePage = static_cast<std::uint16_t>(usage >> 16);
        node.usage = static_cast<std::uint16_t>(usage);
        node.type = type;
        if (openNodes_.empty()) {
            TopLevelCollection tlc;
            tlc.usagePage = node.usagePage;
            tlc.usage = node.usage;
            tlc.nodes.push_back(node);
            descriptor_.collections.push_back(std::move(tlc));
            openNodes_.push_back(0);
            return true;
        }
        TopLevelCollection& tlc = descriptor_.collections.back();
        if (tlc.nodes.size() >= std::numeric_limits<std::uint16_t>::max())
            return Error("too many collections");
        node.parent = openNodes_.back();
        tlc.nodes.push_back(node);
        openNodes_.push_back(static_cast<std::int32_t>(tlc.nodes.size() - 1));
        return true;
    }

    bool CloseCollection() {
        if (openNodes_.empty())
            return Error("end collection without collection");
        openNodes_.pop_back();
        return true;
    }

    bool AddField(ReportKind kind, std::uint32_t flags) {
        if (openNodes_.empty())
            return Error("report item outside a collection");
        const GlobalState& g = global_;
        if (descriptor_.usesReportIds && g.reportId == 0)
            return Error("report item without report id");
        if (!descriptor_.usesReportIds) {
            if (descriptor_.collections.size() > 1)
                return Error("several top-level collections need report ids");
            hadMainWithoutId_ = true;
        }
        const std::uint64_t bits = std::uint64_t{g.reportSize} * g.reportCount;
        if (bits > kMaxReportBits)
            return Error("report too long");

        TopLevelCollection& tlc = descriptor_.collections.back();
        if (descriptor_.usesReportIds && IdOwnedByEarlierCollection(g.reportId))
            return Error("report id used by two top-level collections");

        ReportLayout* layout = const_cast<ReportLayout*>(tlc.FindReport(g.reportId, kind));
        if (layout == nullptr) {
            tlc.reports.push_back(ReportLayout{g.reportId, kind, 0});
            layout = &tlc.reports.back();
        }
        if (layout->bits + bits > kMaxReportBits)
            return Error("report too long");

        Field f;
        f.kind = kind;
        f.reportId = g.reportId;
        f.flags = flags;
        f.usagePage = g.usagePage;
        for (std::size_t i = 0; i < local_.usages.size(); ++i)
            f.usages.push_back(Extend(local_.usages[i], usageSizes_[i], g.usagePage));
        if (local_.haveMin || local_.haveMax) {
            if (!(local_.haveMin && local_.haveMax))
                return Error("usage range with one end");
            f.isRange = true;
            f.usageMin = Extend(local_.usageMin, local_.minSize, g.usagePage);
            f.usageMax = Extend(local_.usageMax, local_.maxSize, g.usagePage);
            if (f.usageMax < f.usageMin)
                return Error("usage maximum below minimum");
        }
        f.reportSize = g.reportSize;
        f.reportCount = g.reportCount;
        f.logicalMin = g.logicalMin;
        f.logicalMax = ResolveMaximum(g.logicalMin, g.logicalMaxRaw, g.logicalMaxSize);
        f.physicalMin = g.physicalMin;
        f.physicalMax = ResolveMaximum(g.physicalMin, g.physicalMaxRaw, g.physicalMaxSize);
        f.unitExponent = g.unitExponent;
        f.unit = g.unit;
        f.bitOffset = layout->bits;
        f.linkCollection = static_cast<std::uint16_t>(openNodes_.back());
        layout->bits += static_cast<std::uint32_t>(bits);
        tlc.fields.push_back(std::move(f));
        return true;
    }

    bool IdOwnedByEarlierCollection(std::uint8_t id) const {
        for (std::size_t i = 0; i + 1 < descriptor_.collections.size(); ++i)
            for (const ReportLayout& r : descriptor_.collections[i].reports)
                if (r.id == id)
                    return true;
        return false;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::size_t itemStart_ = 0;
    std::string error_;
    GlobalState global_;
    LocalState local_;
    std::vector<std::uint8_t> usageSizes_;
    std::vector<GlobalState> stack_;
    std::vector<std::int32_t> openNodes_;
    bool hadMainWithoutId_ = false;
    ReportDescriptor descriptor_;
};

}  // namespace

std::uint16_t TopLevelCollection::ByteLength(ReportKind kind) const {
    std::uint32_t longest = 0;
    bool any = false;
    for (const ReportLayout& r : reports) {
        if (r.kind != kind)
            continue;
        any = true;
        longest = std::max(longest, r.bits);
    }
    if (!any)
        return 0;
    return static_cast<std::uint16_t>((longest + 7) / 8 + 1);
}

const ReportLayout* TopLevelCollection::FindReport(std::uint8_t id, ReportKind kind) const {
    for (const ReportLayout& r : reports)
        if (r.id == id && r.kind == kind)
            return &r;
    return nullptr;
}

int ReportDescriptor::CollectionOfReport(std::uint8_t id, ReportKind kind) const {
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (collections[i].DeclaresReport(id, kind))
            return static_cast<int>(i);
    return -1;
}

ParseResult ParseReportDescriptor(std::span<const std::uint8_t> bytes) {
    return Parser(bytes).Run();
}

}  // namespace platform::hid
