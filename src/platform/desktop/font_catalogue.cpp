/*
 * Asks fontconfig for the host's fonts once, when a FontCatalogue is built. ReadFamilies lists
 * every font and merges them by family name, marking a family Western or Chinese when any of its
 * fonts covers those characters. ReadChineseFamily keeps fontconfig's best sans-serif match for
 * simplified Chinese. Both results stay fixed afterwards, and MachineFonts reaches the catalogue
 * of the calling thread's machine.
 */
#include "platform/desktop/font_catalogue.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/core/machine.h"

namespace platform::window {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

const FcChar8* Text(const char* text) {
    return reinterpret_cast<const FcChar8*>(text);
}

bool HasChinese(FcPattern* font) {
    FcLangSet* languages = nullptr;
    return FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, Text("zh-cn")) == FcLangEqual;
}

// Needs both 'A' and U+00E9 (e with acute), so a font with only plain ASCII letters does not
// count.
bool HasWestern(FcPattern* font) {
    FcCharSet* characters = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch &&
           FcCharSetHasChar(characters, 'A') && FcCharSetHasChar(characters, 0xE9);
}

std::vector<FontFamily> ReadFamilies() {
    Pattern all(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> wanted(
        FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_CHARSET, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, all.get(), wanted.get()));
    std::map<std::string, FontFamily> byName;
    // A null list from FcFontList leaves the loop empty and the catalogue with no families.
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        const bool western = HasWestern(font);
        const bool chinese = HasChinese(font);
        FcChar8* name = nullptr;
        // A font can carry several family names; it is counted under each, so one font may mark
        // several families.
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            // The std::map gives the name order and the single entry per name that Families
            // promises.
            FontFamily& family = byName[reinterpret_cast<const char*>(name)];
            family.name = reinterpret_cast<const char*>(name);
            family.coversWestern = family.coversWestern || western;
            family.coversChinese = family.coversChinese || chinese;
        }
    }
    std::vector<FontFamily> families;
    for (auto& [name, family] : byName) {
        families.push_back(std::move(family));
    }
    return families;
}

// The sans-serif family fontconfig prefers for simplified Chinese, when it has one.
std::string ReadChineseFamily() {
    Pattern wanted(FcNameParse(Text("sans-serif:lang=zh-cn")));
    if (wanted == nullptr) {
        return {};
    }
    // Fills in the configured and default properties that fontconfig needs before FcFontMatch can
    // rank fonts.
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(nullptr, wanted.get(), &result));
    FcChar8* name = nullptr;
    // A match that lacks Chinese, such as a general fallback, is refused; the family name points
    // into `found` and is copied into the returned string before `found` is destroyed.
    if (found == nullptr || !HasChinese(found.get()) ||
        FcPatternGetString(found.get(), FC_FAMILY, 0, &name) != FcResultMatch) {
        return {};
    }
    return reinterpret_cast<const char*>(name);
}

}  // namespace

FontCatalogue::FontCatalogue() : families_(ReadFamilies()), chineseFamily_(ReadChineseFamily()) {}

FontCatalogue::FontCatalogue(Machine&) : FontCatalogue() {}

const FontCatalogue* MachineFonts() {
    Machine* machine = TryThisMachine();
    return machine != nullptr ? &machine->Component<FontCatalogue>() : nullptr;
}

}  // namespace platform::window
