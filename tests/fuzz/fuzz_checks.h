#pragma once
// The checks that the fuzz targets share. A failed check stops the run as a crash would, so
// that libFuzzer keeps the input that broke it.

#include <string_view>

namespace tessaro::fuzz {

inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Whether a name, joined to a folder with "\", names something directly inside that folder on
// Windows, and only what it spells: valid UTF-8; not empty, "." or ".."; no "/" or "\"; no
// ":" (a drive, or an alternate data stream); no control character (a NUL would cut the name
// short); no trailing dot or space (Windows drops them, so "a." opens "a"); and no device
// name (below; "NUL.txt" opens the device in every folder).
bool stays_inside(std::string_view name);

// Whether every "/"-separated component of path stays inside its folder.
bool path_stays_inside(std::string_view path);

// Whether a "/"-separated component of path is a name that Windows opens as a device: its stem
// (before the first dot, trailing spaces dropped) is CON, PRN, AUX, NUL, CONIN$, CONOUT$, or
// COM or LPT with a digit (the superscripts one to three count), in any ASCII letter case.
bool names_a_device(std::string_view path);

}  // namespace tessaro::fuzz
