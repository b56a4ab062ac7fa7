#pragma once
// The dialog font: a Japanese Gothic face where the system has one.

#include <QFont>

QFont DialogFont(const char* face, int points);
