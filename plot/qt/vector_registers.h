// Some of Qt's raster routines (the AVX2 fill of an image, among others, in Qt 6.4) return
// with the upper halves of the vector registers still in use. Until they are cleared, every
// SSE instruction that follows in the same thread waits on that state: the optics arithmetic
// after a repaint ran 6 to 20 times slower (a knob step on 10,000 positions took 35 ms instead
// of 5 ms). Code that paints with Qt clears them before handing the thread back to
// calculations; the GUI clears them before it dispatches each event.
#pragma once

namespace zan {

// Marks the upper halves of the vector registers unused (vzeroupper) on x86-64 processors
// with AVX; nothing elsewhere. Costs a few cycles.
void ClearUpperVectorRegisters();

}  // namespace zan
