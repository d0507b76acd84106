#pragma once

// The process-wide catalog of faces: fonts by PostScript name, by family
// and traits, the system faces, the faces of font files, the font
// manager's trait conversions, and fonts registered for this process.
//
// Lookups never substitute: a name or family that is neither installed nor
// one of the mapped families of FaceAliases.h finds nothing, and every
// match is checked against the requested name before it is returned.
//
// Thread-safety: every operation may be called from any thread; the catalog
// serialises its own state and its fontconfig calls with one mutex. The
// fonts it returns are immutable values that may be shared across threads.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/fonts/Font.h"
#include "Platform/fonts/FontDescriptor.h"
#include "Platform/fonts/FontTypes.h"

namespace dravel::platform {

// What a family lookup asks for. Without a weight, bold asks for the bold
// weight and otherwise the regular one.
struct FaceRequest {
    bool bold = false;
    bool italic = false;
    std::optional<FontWeight> weight;
};

enum class FontTraitChange { bold, unbold, italic, unitalic };

class FontCatalog {
public:
    static FontCatalog& shared();

    FontCatalog();
    ~FontCatalog();
    FontCatalog(const FontCatalog&) = delete;
    FontCatalog& operator=(const FontCatalog&) = delete;

    // Every lookup gives nothing for a size that is not finite and > 0.

    // The face with exactly this PostScript name: an installed face, a
    // system face (".SFNS-Regular", ".SFNSMono-Bold", ...) or a face of a
    // mapped family ("ArialMT").
    std::optional<Font> font(std::string_view postScriptName, double pointSize);

    // The face of the family closest to the request (upright before
    // italic, then the nearest weight, then the normal width). The family
    // must match exactly: an installed family, a mapped family or one of
    // the two system families.
    std::optional<Font> font(std::string_view familyName, const FaceRequest& request, double pointSize);

    // The face fontconfig gives for a family as a toolkit asks for it: a
    // generic family ("Monospace", "sans-serif") or an alias resolves as
    // GTK and Qt resolve it, and a family that is not installed falls back
    // as theirs does. Absent only when fontconfig gives no readable face.
    std::optional<Font> matchedFont(std::string_view familyName, const FaceRequest& request, double pointSize);

    // On a real desktop, the system faces are the desktop's own: from then
    // on the system font is the interface family's face of the asked weight
    // and the monospaced system font the monospace family's, under their
    // own names, and the stand-in system faces (".SFNS-Regular", ...) are
    // no longer found. A family that is not installed is taken as
    // fontconfig resolves it. Call before the first lookup.
    void useDesktopFaces(std::string_view interfaceFamily, std::string_view monospaceFamily);

    // The system font and the monospaced system font; absent only when none
    // of their backing families is installed.
    std::optional<Font> systemFont(double pointSize, FontWeight weight = FontWeight::regular(), bool italic = false);
    std::optional<Font> monospacedSystemFont(double pointSize, FontWeight weight = FontWeight::regular(),
                                             bool italic = false);

    // A font made from a descriptor: the file's face when the descriptor
    // names a file (registered or not), else the face of its PostScript name.
    std::optional<Font> font(const FontDescriptor& descriptor, double pointSize);

    // The faces of a family (installed, mapped or system), sorted by
    // PostScript name; empty for an unknown family.
    std::vector<FontDescriptor> faces(std::string_view familyName);

    // The font manager's conversion: the face of the same family with the
    // trait added or removed, at the same size. When the family has no such
    // face the font comes back unchanged; callers check its traits.
    Font convert(const Font& font, FontTraitChange change);

    // The faces of a font file, without registering it.
    std::expected<std::vector<FontDescriptor>, FontError> descriptors(const std::string& path);

    // Makes a file's faces available by name to this process only. Again
    // for a registered file is harmless. Returns the file's faces.
    std::expected<std::vector<FontDescriptor>, FontError> registerFontFile(const std::string& path);
    // Withdraws a file registered above; fonts already made from it stay
    // usable, later lookups no longer find its faces.
    std::expected<void, FontError> unregisterFontFile(const std::string& path);
    bool isRegistered(const std::string& path);

    // The installed family a mapped family is drawn with, when it is one.
    static std::optional<std::string_view> mappedBackingFamily(std::string_view familyName);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::mutex mutex_;
};

}  // namespace dravel::platform
