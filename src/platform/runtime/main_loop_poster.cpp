/*
 * Defines the interface's virtual destructor out of line, so that the class has a non-inline
 * virtual member to anchor its vtable in one object file.
 */
#include "platform/runtime/main_loop_poster.h"

namespace tovik::runtime {

MainLoopPoster::~MainLoopPoster() = default;

} // namespace tovik::runtime
