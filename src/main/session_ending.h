// Terminal sessions end with the document that started them.
#pragma once

namespace tovik::shell {
class Shell;
}

namespace tovik::app {

// When a webview's document is gone (a new one committed, or its window closed), the sessions it
// started are ended as pty_kill ends them: no page can reach them any more, and their output
// would go nowhere. Nothing happens in editions without terminal sessions.
void end_sessions_with_their_documents(shell::Shell& shell);

} // namespace tovik::app
