#pragma once

namespace qe {

// How lines of text sit in their box; the platform's rasteriser and the labels share them.
enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

} // namespace qe
