#pragma once
// Brightness, contrast, gamma and saturation of the live picture. The panel turns slider positions
// into these values; the capture process applies them to every frame before the overlay.
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>

namespace tolvane {

using LookUpTable = std::array<std::uint8_t, 256>;

// Entry i = (i / 255)^gamma × 255, limited to 0…255, fraction dropped. Gamma 1 gives the identity.
LookUpTable gammaLookUpTable(double gamma);

struct PictureAdjustment {
    double alpha = 1.0;      // contrast gain
    double beta = 0.0;       // brightness offset
    double gamma = 1.0;
    LookUpTable lookUpTable = gammaLookUpTable(1.0);
    double saturation = 1.0;

    // The adjustment message: "alpha", "beta", "gamma", "lookUpTable", "saturation".
    nlohmann::ordered_json toMessage() const;
    // Fails (false) on a message that lacks a key or holds a value of the wrong kind.
    static bool fromMessage(const nlohmann::json &message, PictureAdjustment *out);
};

// Applies an adjustment in place. The result is byte for byte that of OpenCV's scale-absolute
// conversion, then the look-up table, then (saturation ≠ 1) the weighted mix with the grey picture;
// the first two steps are fused into one table, since both map each byte on its own.
class FrameAdjuster {
public:
    void setAdjustment(const PictureAdjustment &adjustment);
    const PictureAdjustment &adjustment() const { return m_adjustment; }
    void apply(cv::Mat &frame);

private:
    PictureAdjustment m_adjustment;
    cv::Mat m_fusedTable = makeFusedTable(m_adjustment);
    bool m_identity = true;
    cv::Mat m_grey, m_grey3; // work images, allocated once for the frame size

    static cv::Mat makeFusedTable(const PictureAdjustment &a);
};

} // namespace tolvane
