// Glyphs from the browser's own text renderer: each one drawn white on black
// into a 2D canvas and read back as coverage. A face the system lacks falls
// back to the bundled serif the page declares (Liberation Serif Bold).
#include "platform/font.h"


#include <emscripten.h>

#include <vector>

struct FontFace {
    int ascent;
    int descent;
    std::vector<unsigned char> coverage;
};

// The face's canvas and font line, kept on the module while the face is open.
EM_JS(int, web_font_open, (const char* family, int weight, int em, int* ascent, int* descent), {
    const canvas = document.createElement("canvas");
    const ctx = canvas.getContext("2d", {willReadFrequently : true});
    if (!ctx)
        return 0;
    const quote = String.fromCharCode(34);
    const name = UTF8ToString(family).split(quote).join("");
    ctx.font = weight + " " + em + "px " + quote + name + quote + ", " + quote + Module.fallbackSerif + quote;
    const m = ctx.measureText("Hg");
    Module.fontFace = {canvas : canvas, ctx : ctx, font : ctx.font, em : em, image : null};
    HEAP32[ascent >> 2] = Math.round(m.fontBoundingBoxAscent);
    HEAP32[descent >> 2] = Math.round(m.fontBoundingBoxDescent);
    return 1;
});

// Draws the glyph with its pen at (pad, pad + ascent) of a cell wide enough
// for any overhang; gives the advance and the cell's size.
EM_JS(void, web_font_draw, (int code_point, int ascent, int descent, int* advance, int* width, int* rows), {
    const face = Module.fontFace;
    const text = String.fromCodePoint(code_point);
    const pad = face.em;
    const ctx = face.ctx;
    const w = Math.max(1, Math.ceil(ctx.measureText(text).width) + 2 * pad);
    const h = ascent + descent + 2 * pad;
    if (face.canvas.width != w || face.canvas.height != h) {
        face.canvas.width = w;
        face.canvas.height = h;
    }
    ctx.font = face.font;
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, w, h);
    ctx.fillStyle = "#fff";
    ctx.textBaseline = "alphabetic";
    ctx.fillText(text, pad, pad + ascent);
    face.image = ctx.getImageData(0, 0, w, h);
    HEAP32[advance >> 2] = Math.round(ctx.measureText(text).width);
    HEAP32[width >> 2] = w;
    HEAP32[rows >> 2] = h;
});

EM_JS(void, web_font_copy, (unsigned char* out), {
    const data = Module.fontFace.image.data;
    for (let i = 0, j = 0; i < data.length; i += 4, ++j)
        HEAPU8[out + j] = data[i];
});

EM_JS(void, web_font_close, (), { Module.fontFace = null; });

static FontFace* face_open(const char* family, int weight, int em_pixels, FontMetrics& metrics,
                           std::string& error)
{
    auto* face = new FontFace{};
    if (!web_font_open(family, weight, em_pixels, &face->ascent, &face->descent)) {
        delete face;
        error = std::string("the page cannot draw text with ") + family + ": no 2D canvas";
        return nullptr;
    }
    metrics = {face->ascent, face->descent};
    return face;
}

static bool face_glyph(FontFace* face, uint32_t code_point, FontGlyph* out)
{
    int advance = 0, width = 0, rows = 0;
    web_font_draw(static_cast<int>(code_point), face->ascent, face->descent, &advance, &width, &rows);
    if (width <= 0 || rows <= 0)
        return false;
    face->coverage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
    web_font_copy(face->coverage.data());
    // The cell's margin, the same on every side.
    const int pad = (rows - face->ascent - face->descent) / 2;
    out->advance = advance;
    out->left = -pad;
    out->top = face->ascent + pad;
    out->width = width;
    out->rows = rows;
    out->pitch = width;
    out->coverage = face->coverage.data();
    return true;
}

static void face_close(FontFace* face)
{
    if (!face)
        return;
    web_font_close();
    delete face;
}

const FontOps& platform_font()
{
    static const FontOps ops = {face_open, face_glyph, face_close};
    return ops;
}
