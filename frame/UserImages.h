#pragma once

#include <QImage>
#include <QString>
#include <vector>

inline constexpr qint64 kMaxUserImagesBytes = 819200;

enum class UserImagesResult { Loaded, Missing, TooLarge, Unreadable };

// User button images: one bitmap strip of 16 x 16 pictures, read from ./UserImages.bmp.
struct UserImages {
    UserImagesResult result = UserImagesResult::Missing;
    std::vector<QImage> images;
};

// Reads the strip at `path`; a picture per 16 pixels of width.
UserImages LoadUserImages(const QString& path);
