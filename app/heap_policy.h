#pragma once

namespace dalmora {

// Large buffers (window and tile pictures, a trend's lines) are taken from the system and given
// back to it when freed. The C library would otherwise raise its threshold for that to the
// largest buffer freed so far and carve the next ones out of its heap, where the small blocks
// that outlive them leave it in fragments: a console that runs for weeks would grow with them.
// For the whole process; call once, before the windows are made.
void keepLargeBuffersOutOfTheHeap();

}  // namespace dalmora
