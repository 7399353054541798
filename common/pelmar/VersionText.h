#pragma once
// Version texts: three decimal fields separated by "." (release folders add "r" or "i").
// Both programs compare them as plain text, never as numbers: the release names are
// zero-padded ("1.4.012") so that text order is release order. A consequence the release
// process must respect: 1.10.0 sorts before 1.9.0.
#include <QString>

namespace pelmar {

// a < b in text order: UTF-16 code unit by code unit, case-sensitive, the first difference
// decides and a proper beginning of the other text is the smaller one.
bool versionLess(const QString& a, const QString& b);

// True when `version` split at "." (empty parts kept) gives exactly three fields.
bool hasThreeFields(const QString& version);

// Field `index` (0-based) of `version` split at "."; empty when there is no such field.
QString versionField(const QString& version, int index);

// True when `text` is a version name: three non-empty fields of ASCII digits joined by ".".
// A version text from outside (the bucket listing, the version service) becomes part of paths
// and of the version record, so it must be one: ".", "..", separators and letters never are.
bool isVersionName(const QString& text);

// True when `text` is a plain version folder name: a version name, optionally followed by one
// release marker ("r" or "i"). Anything else ("1.4.003ir", "1.4.0r1r") is no release folder.
bool isPlainVersionName(const QString& text);

// `folder` with every "r" and every "i" removed: the version of a release folder name.
QString stripKindLetters(const QString& folder);

}  // namespace pelmar
