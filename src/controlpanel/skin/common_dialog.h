// The base of every skinned window of the control panel: a dialog whose template holds only
// hidden placeholders, painted entirely from a list of drawn items (images and captions) into one
// memory picture per paint, with mouse input turned into item codes by the subclass's HitTest.
#pragma once

#include <string>
#include <vector>

#include "controlpanel/skin/skin_item.h"
#include "platform/framework/dialog.h"

namespace controlpanel::skin {

using namespace platform::win32;

// The colours the fonts' creation sets.
inline constexpr COLORREF kTextColour = 0xFAFAFF;
inline constexpr COLORREF kDisabledColour = 0x808080;
inline constexpr COLORREF kHighlightColour = 0x00FF00;

// Image drawing modes: at the rectangle's top-left at natural size, centred on the rectangle's
// left at its top, anything else stretched over the rectangle.
inline constexpr int kDrawNatural = 1;
inline constexpr int kDrawCentredOnLeft = 2;
inline constexpr int kDrawStretched = 0;

class CCommonDlg : public platform::framework::CDialog {
  public:
    explicit CCommonDlg(const platform::framework::DialogTemplate& dialogTemplate,
                        platform::framework::CWnd* parent = nullptr);
    ~CCommonDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* message) override { return PreTranslate(message); }

    // --- What subclasses override --------------------------------------------------------------
    virtual int EraseBackground() { return 1; }
    virtual void DrawItems(HDC) {}
    virtual void HidePlaceholders() {}
    virtual int HitTest(UINT /*flags*/, POINT /*p*/, BOOL /*isUp*/) { return 0; }
    virtual void OnItemDown(int /*code*/, POINT /*p*/) {}
    virtual void OnItemClick(int /*code*/, UINT /*flags*/, POINT /*p*/) {}
    virtual void OnItemMove(int /*code*/, UINT /*flags*/, POINT /*p*/) {}
    virtual BOOL PreTranslate(MSG* message) { return CDialog::PreTranslateMessage(message); }
    virtual void CreatePages() {}
    virtual void CreateItems() {}
    virtual void Rescale(const RECT& /*newWindowRect*/) {}
    virtual void OnInitDone() {}
    // A brush for a control's background and text colours set on the DC, or null for the default.
    virtual HBRUSH CtlColorHook(HDC /*dc*/, HWND /*control*/) { return nullptr; }

    // --- Items ------------------------------------------------------------------------------
    // The placeholder `controlId` of `page` (a window of the owner, or the owner itself) as the
    // item's rectangle in the owner's client coordinates; images by PNG id (0: none).
    void BindItem(CCommonDlg& page, SkinItem& item, int controlId, int align,
                  std::uint32_t png0 = 0, std::uint32_t png1 = 0, std::uint32_t png2 = 0,
                  std::uint32_t png3 = 0);
    // A text-only item: the rectangle, no images.
    void BindText(CCommonDlg& page, SkinItem& item, int controlId);
    // Where a placeholder of `page` lies in this window's client area.
    RECT PlaceholderRect(CCommonDlg& page, int controlId) const;

    void DrawItem(HDC dc, SkinItem& item);
    void DrawItemImage(HDC dc, SkinItem& item);
    void DrawItemText(HDC dc, SkinItem& item);
    void DrawWrappedText(HDC dc, const std::string& text, RECT box, UINT format, int wrap);
    // A word-wrapped caption: its box grows upward to hold every line and widens to the widest.
    void DrawWrappedCaption(HDC dc, const std::string& caption, RECT box, UINT format);
    void DrawListImages(HDC dc, SkinItem& item);
    void DrawListTexts(HDC dc, SkinItem& item);
    static void DrawImage(HDC dc, Gdiplus::Image* image, int mode, const RECT& rect,
                          std::uint32_t* width, std::uint32_t* height);

    // Normal (16 px) and small (15 px) fonts of the face (empty: the machine's default).
    void CreateFonts(const std::string& faceName);

    // A page: created modeless, made a child, placed over `area` of this window and hidden.
    void CreatePage(CCommonDlg& page, const RECT& area);
    // Where this page lies in its owner's client area (set by CreatePage; the owner: 0, 0).
    POINT PlaceInOwner() const { return placeInOwner_; }
    void MoveInOwner(POINT place) { placeInOwner_ = place; }

    // Records the placeholders' rectangles (window rectangles, as the page is created at the
    // screen origin) and hides them.
    void HidePlaceholderControls(const std::vector<int>& ids);
    // Moves every recorded placeholder in proportion to the new window rectangle.
    void RescalePlaceholders(const RECT& newWindowRect);

    HFONT NormalFont() const { return normalFont_; }
    HFONT SmallFont() const { return smallFont_; }
    COLORREF textColour = kTextColour;
    COLORREF disabledColour = kDisabledColour;
    COLORREF highlightColour = kHighlightColour;
    HICON icon = nullptr;

  protected:
    struct Placeholder {
        int id = 0;
        RECT rect{};
    };
    std::vector<Placeholder> placeholders_;
    bool placeholdersRecorded_ = false;
    RECT recordedWindowRect_{};
    RECT placeholderBase_{};  // the window rectangle when the placeholders were recorded
    POINT pressPoint_{};
    bool tap_ = false;

  private:
    void OnPaint();
    void OnButton(UINT message, WPARAM flags, LPARAM at);
    void OnSize();
    std::uintptr_t gdiplusToken_ = 0;
    HFONT normalFont_ = nullptr;
    HFONT smallFont_ = nullptr;
    POINT placeInOwner_{};
};

// The image of a PNG resource of the running program; empty (with a line on the debug output)
// when it is missing or cannot be read.
ImagePtr LoadPngResource(std::uint32_t id);
// An image of PNG bytes held in memory; empty when they cannot be decoded.
ImagePtr DecodePng(const void* bytes, std::size_t size);

// Width and height of a single line of text in the DC's font.
struct TextSize {
    int width = 0;
    int height = 0;
};
TextSize MeasureText(HDC dc, std::string_view text);

}  // namespace controlpanel::skin
