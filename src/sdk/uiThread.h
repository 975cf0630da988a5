#pragma once

// Whether the caller runs on the thread of the application object, where the SDK delivers its
// events by contract. True while no application object exists (tests of plain objects).
bool onUiThread();
