#include "Platform/fonts/FaceData.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <cstdint>

namespace dravel::platform {

namespace {

double metric(hb_font_t* font, hb_ot_metrics_tag_t tag) {
    hb_position_t value = 0;
    hb_ot_metrics_get_position_with_fallback(font, tag, &value);
    return static_cast<double>(value);
}

std::int16_t readInt16(const char* p) {
    return static_cast<std::int16_t>((static_cast<std::uint8_t>(p[0]) << 8) | static_cast<std::uint8_t>(p[1]));
}

// The font-wide bounding box of the 'head' table (xMin, yMin, xMax, yMax at
// offset 36), in font units.
Rect headBoundingBox(hb_face_t* face) {
    hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned int length = 0;
    const char* bytes = hb_blob_get_data(head, &length);
    Rect box;
    if (bytes && length >= 44) {
        const double xMin = readInt16(bytes + 36);
        const double yMin = readInt16(bytes + 38);
        const double xMax = readInt16(bytes + 40);
        const double yMax = readInt16(bytes + 42);
        box = Rect(xMin, yMin, xMax - xMin, yMax - yMin);
    }
    hb_blob_destroy(head);
    return box;
}

}  // namespace

std::shared_ptr<const FaceData> FaceData::load(const std::string& path, int index) {
    if (path.empty() || index < 0) return nullptr;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!blob) return nullptr;
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned int>(index));
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return nullptr;
    }

    std::shared_ptr<FaceData> data(new FaceData());
    data->path_ = path;
    data->index_ = index;
    data->unitsPerEm_ = static_cast<int>(hb_face_get_upem(face));
    data->boundingBox_ = headBoundingBox(face);
    data->hbFont_ = hb_font_create(face);  // OpenType functions, scale = units per em
    hb_face_destroy(face);
    hb_font_make_immutable(data->hbFont_);

    data->ascender_ = metric(data->hbFont_, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    data->descender_ = metric(data->hbFont_, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    data->lineGap_ = metric(data->hbFont_, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
    data->capHeight_ = metric(data->hbFont_, HB_OT_METRICS_TAG_CAP_HEIGHT);
    data->xHeight_ = metric(data->hbFont_, HB_OT_METRICS_TAG_X_HEIGHT);
    if (data->descender_ > 0) data->descender_ = -data->descender_;

    // cairo opens the file itself, with outlines unhinted so that drawn
    // glyphs keep the shapes and advances that were measured.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, index);
    FcPatternAddBool(pattern, FC_HINTING, FcFalse);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
    FcPatternAddBool(pattern, FC_EMBEDDED_BITMAP, FcFalse);
    data->cairoFace_ = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    if (cairo_font_face_status(data->cairoFace_) != CAIRO_STATUS_SUCCESS) return nullptr;
    return data;
}

FaceData::~FaceData() {
    if (cairoFace_) cairo_font_face_destroy(cairoFace_);
    if (hbFont_) hb_font_destroy(hbFont_);
}

}  // namespace dravel::platform
