// The primary display's size in pixels, as the user-interface layer reports it at start-up.
#pragma once

namespace kestrom {

// A display size in pixels. {0, 0} means "not known".
struct XDisplaySize {
  int Width;
  int Height;
};

// The primary display's size as last reported by SetPrimaryDisplaySize; {0, 0} until then. The platform layer
// cannot ask the display server itself without linking a windowing toolkit, so the user-interface layer (which
// has one) reports the primary screen's size once at start-up, before any worker may read it.
// Thread-safety: any thread; the value is read and written as one unit.
XDisplaySize PrimaryDisplaySize();

// Records the primary display's size. A width or height that is not positive is stored as {0, 0}: a size the
// user-interface layer could not determine counts as unknown. Any thread.
void SetPrimaryDisplaySize(XDisplaySize size);

}  // namespace kestrom
