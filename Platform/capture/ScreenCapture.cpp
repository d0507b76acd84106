#include "Platform/capture/ScreenCapture.h"

namespace dravel::platform {

std::string_view description(CaptureError error) {
    switch (error) {
        case CaptureError::permissionDenied:
            return "The user declined screen recording for this application.";
        case CaptureError::captureFailed:
            return "The screen capture failed.";
        case CaptureError::contentUnavailable:
            return "The shareable content could not be enumerated.";
    }
    return "The screen capture failed.";
}

}  // namespace dravel::platform
