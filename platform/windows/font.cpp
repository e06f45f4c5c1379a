// Glyphs drawn by GDI itself: each one is written white on black into a
// device-independent bitmap section and its grey levels read back as
// coverage, so the slides carry the system renderer's own shapes and
// antialiasing.
#include "platform/font.h"

#include "platform/windows/win32_error.h"

#include <windows.h>

#include <cstring>
#include <vector>

struct FontFace {
    HDC dc;
    HFONT font;
    HGDIOBJ previous_font;
    HBITMAP bitmap;       // the scratch cell, selected while the face lives
    HGDIOBJ previous_bitmap;
    const unsigned char* bits;  // its pixels, top row first, 4 bytes each
    int cell_width;       // widest advance plus room for overhangs on both sides
    int margin;           // where the pen starts in the cell
    int cell_height;      // ascent + descent
    int ascent;
    int descent;
    std::vector<unsigned char> coverage;
};

static void close_face(FontFace* face)
{
    if (!face)
        return;
    if (face->dc) {
        if (face->previous_bitmap)
            SelectObject(face->dc, face->previous_bitmap);
        if (face->previous_font)
            SelectObject(face->dc, face->previous_font);
        DeleteDC(face->dc);
    }
    if (face->bitmap)
        DeleteObject(face->bitmap);
    if (face->font)
        DeleteObject(face->font);
    delete face;
}

// Wine has no Times New Roman of its own; a prefix maps the face to one it
// has. Wine's ntdll alone exports wine_get_version.
static bool running_under_wine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

static FontFace* open_face(const char* family, int weight, int em_pixels, FontMetrics& cell,
                           std::string& error)
{
    FontFace* face = new FontFace{};
    face->dc = CreateCompatibleDC(nullptr);
    if (!face->dc) {
        error = std::string("no memory device context for the font \"") + family + "\": " + win32_last_error();
        close_face(face);
        return nullptr;
    }
    // A negative height asks for the character height (the em), not the cell.
    face->font = CreateFontA(-em_pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, family);
    if (!face->font) {
        error = std::string("the system has no font \"") + family + "\": " + win32_last_error();
        close_face(face);
        return nullptr;
    }
    face->previous_font = SelectObject(face->dc, face->font);
    // GDI always finds some face; a silent stand-in would draw other glyphs
    // on other metrics.
    char chosen[LF_FACESIZE] = {};
    GetTextFaceA(face->dc, sizeof chosen, chosen);
    if (lstrcmpiA(chosen, family) != 0) {
        error = std::string("the system has no font \"") + family + "\" (it would draw with \"" + chosen + "\")";
        if (running_under_wine())
            error += std::string("; under wine, map it to Liberation Serif: wine reg add "
                                 "\"HKCU\\Software\\Wine\\Fonts\\Replacements\" /v \"") +
                     family + "\" /d \"Liberation Serif\" /f (sh tools/wine-prefix.sh DIR makes such a prefix)";
        close_face(face);
        return nullptr;
    }
    TEXTMETRICA metrics;
    if (!GetTextMetricsA(face->dc, &metrics)) {
        error = std::string("no metrics for the font \"") + family + "\": " + win32_last_error();
        close_face(face);
        return nullptr;
    }
    face->ascent = metrics.tmAscent;
    face->descent = metrics.tmDescent;
    face->cell_height = metrics.tmHeight;
    face->margin = metrics.tmHeight / 2;
    face->cell_width = metrics.tmMaxCharWidth + 2 * face->margin;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = face->cell_width;
    info.bmiHeader.biHeight = -face->cell_height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    face->bitmap = CreateDIBSection(face->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!face->bitmap || !bits) {
        error = std::string("no bitmap to draw the font \"") + family + "\" into: " + win32_last_error();
        close_face(face);
        return nullptr;
    }
    face->bits = static_cast<const unsigned char*>(bits);
    face->previous_bitmap = SelectObject(face->dc, face->bitmap);
    SetBkColor(face->dc, RGB(0, 0, 0));
    SetTextColor(face->dc, RGB(255, 255, 255));
    SetBkMode(face->dc, OPAQUE);
    SetTextAlign(face->dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    face->coverage.resize(static_cast<size_t>(face->cell_width) * face->cell_height);
    cell = {face->ascent, face->descent};
    return face;
}

static bool face_glyph(FontFace* face, uint32_t code_point, FontGlyph* out)
{
    if (code_point > 0xFFFF)
        return false;
    const WCHAR ch = static_cast<WCHAR>(code_point);
    SIZE extent;
    if (!GetTextExtentPoint32W(face->dc, &ch, 1, &extent))
        return false;
    // The whole cell is cleared (an opaque background only covers the
    // character cell, and overhangs reach beyond it), then the glyph drawn.
    RECT all = {0, 0, face->cell_width, face->cell_height};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(face->dc, &all, black);
    if (!TextOutW(face->dc, face->margin, 0, &ch, 1))
        return false;
    GdiFlush();
    for (int y = 0; y < face->cell_height; ++y) {
        const unsigned char* row = face->bits + static_cast<size_t>(y) * face->cell_width * 4;
        unsigned char* into = face->coverage.data() + static_cast<size_t>(y) * face->cell_width;
        for (int x = 0; x < face->cell_width; ++x) {
            // White text: blue, green and red carry the same grey, but a
            // renderer that smooths in colour would not; take the brightest.
            const unsigned char* pixel = row + static_cast<size_t>(x) * 4;
            unsigned char grey = pixel[0];
            if (pixel[1] > grey)
                grey = pixel[1];
            if (pixel[2] > grey)
                grey = pixel[2];
            into[x] = grey;
        }
    }
    out->advance = extent.cx;
    out->left = -face->margin;
    out->top = face->ascent;
    out->width = face->cell_width;
    out->rows = face->cell_height;
    out->pitch = face->cell_width;
    out->coverage = face->coverage.data();
    return true;
}

const FontOps& platform_font()
{
    static const FontOps ops = {open_face, face_glyph, close_face};
    return ops;
}
