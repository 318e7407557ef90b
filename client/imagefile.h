// Pictures the client writes (samples, screenshots): whole or not at all.
#pragma once

class QImage;
class QString;

class ImageFile
{
public:
    // Writes image to path in format through a temporary file beside it that replaces path
    // only once complete: a crash or a full disk leaves the previous file (or none), never
    // a picture cut off. False, with path untouched, when it could not be written.
    static bool save(const QImage& image, const QString& path, const char* format);
};
