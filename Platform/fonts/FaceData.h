#pragma once

// Internal to the fonts facility: the loaded data of one physical face (one
// file and index), shared by every font object that draws with it.
//
// Thread-safety: immutable once loaded. Shaping and metrics go through a
// HarfBuzz font on HarfBuzz's own OpenType functions (no FreeType face
// involved), which may be used from any number of threads at once. Drawing
// goes through a cairo font face made from the file; cairo opens and locks
// its FreeType face itself, so no FreeType object is ever touched here.

#include <memory>
#include <string>

#include "Platform/fonts/FontDescriptor.h"
#include "Platform/foundation/Geometry.h"

struct hb_font_t;
struct _cairo_font_face;

namespace dravel::platform {

class FaceData {
public:
    // Nothing when the file cannot be read or holds no glyphs at `index`.
    static std::shared_ptr<const FaceData> load(const std::string& path, int index);
    ~FaceData();
    FaceData(const FaceData&) = delete;
    FaceData& operator=(const FaceData&) = delete;

    const std::string& path() const { return path_; }
    int index() const { return index_; }
    hb_font_t* hbFont() const { return hbFont_; }
    _cairo_font_face* cairoFace() const { return cairoFace_; }

    // In font units.
    int unitsPerEm() const { return unitsPerEm_; }
    double ascender() const { return ascender_; }
    double descender() const { return descender_; }  // negative below the baseline
    double lineGap() const { return lineGap_; }
    double capHeight() const { return capHeight_; }
    double xHeight() const { return xHeight_; }
    const Rect& boundingBox() const { return boundingBox_; }  // y up

private:
    FaceData() = default;
    std::string path_;
    int index_ = 0;
    hb_font_t* hbFont_ = nullptr;
    _cairo_font_face* cairoFace_ = nullptr;
    int unitsPerEm_ = 1000;
    double ascender_ = 0;
    double descender_ = 0;
    double lineGap_ = 0;
    double capHeight_ = 0;
    double xHeight_ = 0;
    Rect boundingBox_;
};

// A face as the program sees it: the physical data and the identity it is
// known by. Installed faces carry their own names; the system faces and the
// mapped families (see FaceAliases.h) carry their own names over another
// face's data.
struct FontFace {
    std::shared_ptr<const FaceData> data;
    FontDescriptor descriptor;
};

}  // namespace dravel::platform
