#pragma once
// A terminal snapshot as an SVG picture: a grid of 9x16-pixel cells (the
// PC's text mode, 720x400 for 80x25), one <text> element per run of cells
// of the same colours, in a monospace font, and the PC's underline cursor.

#include <string>

#include "terminal.h"

std::string render_svg(const Snapshot& snapshot, const std::string& title);
