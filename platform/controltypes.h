#pragma once
// Property types that the platform's controls share.

// Horizontal alignment of a text.
enum TAlignment : unsigned char { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// A control's border: none, or a one-pixel line.
enum TBorderStyle : unsigned char { bsNone = 0, bsSingle = 1 };
