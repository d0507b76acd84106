#include "Platform/ocr/TextRecognizer.h"

namespace dravel::platform {

std::string TextRecognitionError::description() const {
    switch (kind) {
        case Kind::cancelled:
            return "The text recognition was cancelled.";
        case Kind::failed:
            return message.empty() ? std::string("The text recognition failed.") : message;
    }
    return message;
}

}  // namespace dravel::platform
