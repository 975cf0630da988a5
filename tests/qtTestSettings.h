#pragma once

// Settings of Qt's platform for every test executable; call before the first application
// object is made.
void useQtTestSettings();
