#pragma once

// "リミッター": the limiter on the mix, off or on again for the session, shown by its check
// mark. Each session starts with it on.
void CommandLimiter();
void StartSessionLimiter();
