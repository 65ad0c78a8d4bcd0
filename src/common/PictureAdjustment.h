#pragma once
// Brightness, contrast, gamma and saturation of the live picture. The panel turns slider positions
// into these values; the capture process applies them to every frame before the overlay.
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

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

// Applies an adjustment. The result is byte for byte that of OpenCV's scale-absolute conversion,
// then the look-up table, then (saturation ≠ 1) the weighted mix with the grey picture. The first two
// steps are fused into one table, since both map each byte on its own, looked up two bytes at a
// time; the grey mix uses OpenCV's vectorised steps. Everything runs strip by strip while a strip is
// in the cache, the strips shared over the processor's cores. Neutral values cost nothing in place
// and a plain copy otherwise.
class FrameAdjuster {
public:
    void setAdjustment(const PictureAdjustment &adjustment);
    const PictureAdjustment &adjustment() const { return m_adjustment; }
    // True when no byte can change.
    bool neutral() const { return m_identity && m_adjustment.saturation == 1.0; }
    void apply(cv::Mat &frame);
    // From `src` into `dst` (which may be `src`, or an image over memory of the right size, such as a
    // shared-memory slot), and the same bytes into `copy` when given.
    void apply(const cv::Mat &src, cv::Mat &dst, cv::Mat *copy = nullptr);

private:
    void applyTable(const std::uint8_t *in, std::uint8_t *out, std::size_t bytes) const;

    PictureAdjustment m_adjustment;
    cv::Mat m_fusedTable = makeFusedTable(m_adjustment);
    // The fused table for two bytes at a time (half the look-ups of a byte table); built when needed.
    std::vector<std::uint16_t> m_pairTable;
    bool m_identity = true;

    static cv::Mat makeFusedTable(const PictureAdjustment &a);
};

} // namespace tolvane
