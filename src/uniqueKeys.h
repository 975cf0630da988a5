#pragma once

#include <QByteArray>

// Qt's JSON parser keeps the last of repeated keys in an object, but loses track of the value it
// replaces when that value is an object or an array: each such repetition in a controller's
// message would stay allocated for the life of the agent. This gives the UTF-8 JSON text with
// every member removed whose key comes again later in the same object, so the parser sees each
// key once and builds the very value it would have kept. One pass, linear in the text's size;
// a text without repeated keys, or one the parser would refuse anyway, comes back unchanged.
QByteArray withoutRepeatedKeys(const QByteArray& utf8);
