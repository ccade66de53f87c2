// Restoring the pieces of a firmware image from stored order into sending order.
#include "update/ImagePieces.h"

#include <algorithm>

namespace zrflash::update {

// Each piece is stored reversed: its bytes first through last (both inclusive) are copied
// backwards into the same offsets of the upload image, so first 0 and last 3 puts stored bytes 3,
// 2, 1, 0 at upload offsets 0 to 3.
void RestorePiece(const ImagePiece& piece, StoredImageView storedImage, UploadImageView uploadImage) {
    const auto source = storedImage.subspan(piece.first, piece.last - piece.first + 1);
    std::reverse_copy(source.begin(), source.end(), uploadImage.begin() + piece.first);
}

void RestoreMiddlePieces(StoredImageView storedImage, UploadImageView uploadImage) {
    RestorePiece(ImagePieces[1], storedImage, uploadImage);
    RestorePiece(ImagePieces[2], storedImage, uploadImage);
}

void RestoreOuterPieces(StoredImageView storedImage, UploadImageView uploadImage) {
    RestorePiece(ImagePieces[0], storedImage, uploadImage);
    RestorePiece(ImagePieces[3], storedImage, uploadImage);
}

// Upload bytes outside the four pieces are left as they were.
void RestoreAllPieces(StoredImageView storedImage, UploadImageView uploadImage) {
    RestoreMiddlePieces(storedImage, uploadImage);
    RestoreOuterPieces(storedImage, uploadImage);
}

}  // namespace zrflash::update
