#pragma once
// Inside platform/ui: how many modal dialogs a window owns at the moment. dialogs.cpp counts
// them while it blocks the owner; the frame window refuses its close box while any is open.

class QWidget;

int ModalDepth(const QWidget* owner);
