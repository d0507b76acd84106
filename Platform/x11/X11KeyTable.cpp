#include "Platform/x11/X11KeyTable.h"

#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

namespace dravel::platform::x11 {

namespace {

struct Key {
    std::uint16_t mac;
    std::string_view name;
};

// Mac virtual key code and the XKB name of the key at the same position.
constexpr Key kKeys[] = {
    {0, "AC01"},   {1, "AC02"},   {2, "AC03"},   {3, "AC04"},   {4, "AC06"},   {5, "AC05"},   {6, "AB01"},
    {7, "AB02"},   {8, "AB03"},   {9, "AB04"},   {10, "LSGT"},  {11, "AB05"},  {12, "AD01"},  {13, "AD02"},
    {14, "AD03"},  {15, "AD04"},  {16, "AD06"},  {17, "AD05"},  {18, "AE01"},  {19, "AE02"},  {20, "AE03"},
    {21, "AE04"},  {22, "AE06"},  {23, "AE05"},  {24, "AE12"},  {25, "AE09"},  {26, "AE07"},  {27, "AE11"},
    {28, "AE08"},  {29, "AE10"},  {30, "AD12"},  {31, "AD09"},  {32, "AD07"},  {33, "AD11"},  {34, "AD08"},
    {35, "AD10"},  {36, "RTRN"},  {37, "AC09"},  {38, "AC07"},  {39, "AC11"},  {40, "AC08"},  {41, "AC10"},
    {42, "BKSL"},  {43, "AB08"},  {44, "AB10"},  {45, "AB06"},  {46, "AB07"},  {47, "AB09"},  {48, "TAB"},
    {49, "SPCE"},  {50, "TLDE"},  {51, "BKSP"},  {53, "ESC"},   {54, "RCTL"},  {55, "LCTL"},  {56, "LFSH"},
    {57, "CAPS"},  {58, "LALT"},  {59, "LWIN"},  {60, "RTSH"},  {61, "RALT"},  {62, "RWIN"},  {64, "FK17"},
    {65, "KPDL"},  {67, "KPMU"},  {69, "KPAD"},  {71, "NMLK"},  {75, "KPDV"},  {76, "KPEN"},  {78, "KPSU"},
    {79, "FK18"},  {80, "FK19"},  {81, "KPEQ"},  {82, "KP0"},   {83, "KP1"},   {84, "KP2"},   {85, "KP3"},
    {86, "KP4"},   {87, "KP5"},   {88, "KP6"},   {89, "KP7"},   {90, "FK20"},  {91, "KP8"},   {92, "KP9"},
    {96, "FK05"},  {97, "FK06"},  {98, "FK07"},  {99, "FK03"},  {100, "FK08"}, {101, "FK09"}, {103, "FK11"},
    {105, "FK13"}, {106, "FK16"}, {107, "FK14"}, {109, "FK10"}, {111, "FK12"}, {113, "FK15"}, {114, "INS"},
    {115, "HOME"}, {116, "PGUP"}, {117, "DELE"}, {118, "FK04"}, {119, "END"},  {120, "FK02"}, {121, "PGDN"},
    {122, "FK01"}, {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"}, {126, "UP"},
};

// Which core modifier bit carries which flag.
struct Modifier {
    std::uint16_t bit;
    EventFlags flag;
};
constexpr Modifier kModifiers[] = {
    {XCB_MOD_MASK_SHIFT, kEventFlagMaskShift},
    {XCB_MOD_MASK_LOCK, kEventFlagMaskAlphaShift},
    {XCB_MOD_MASK_CONTROL, kEventFlagMaskCommand},
    {XCB_MOD_MASK_1, kEventFlagMaskAlternate},
    {XCB_MOD_MASK_4, kEventFlagMaskControl},
};

}  // namespace

X11KeyTable::X11KeyTable(xkb_keymap* keymap) {
    macByX_.fill(kNone);
    xByMac_.fill(kNone);
    if (!keymap) return;
    for (const Key& key : kKeys) {
        const std::string name(key.name);
        const xkb_keycode_t code = xkb_keymap_key_by_name(keymap, name.c_str());
        if (code == XKB_KEYCODE_INVALID || code >= macByX_.size()) continue;
        macByX_[code] = key.mac;
        xByMac_[key.mac] = static_cast<std::uint16_t>(code);
    }
}

std::optional<std::uint16_t> X11KeyTable::macKeyCode(std::uint32_t xKeyCode) const {
    if (xKeyCode >= macByX_.size() || macByX_[xKeyCode] == kNone) return std::nullopt;
    return macByX_[xKeyCode];
}

std::optional<std::uint32_t> X11KeyTable::xKeyCode(std::uint16_t macKeyCode) const {
    if (macKeyCode >= xByMac_.size() || xByMac_[macKeyCode] == kNone) return std::nullopt;
    return xByMac_[macKeyCode];
}

EventFlags X11KeyTable::flags(std::uint16_t modifierState) {
    EventFlags flags = 0;
    for (const Modifier& m : kModifiers)
        if (modifierState & m.bit) flags |= m.flag;
    return flags;
}

std::uint16_t X11KeyTable::modifierState(EventFlags flags) {
    std::uint16_t state = 0;
    for (const Modifier& m : kModifiers)
        if (flags & m.flag) state |= m.bit;
    return state;
}

}  // namespace dravel::platform::x11
