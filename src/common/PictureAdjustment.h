#pragma once
// Brightness, contrast, gamma and saturation of the live picture. The panel turns slider positions
// into these values; the capture process applies them to every frame before the overlay.
#include "adjust/AdjustKernels.h"
#include "adjust/LibraryAdjustment.h"

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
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

// Applies an adjustment. The result is byte for byte that of the library's own steps (see
// adjust/LibraryAdjustment.h): scale-absolute conversion, look-up table, and (saturation ≠ 1) the
// weighted mix with the grey picture. The first two are fused into one table, since both map each
// byte on its own; the table and the grey mix then run in one pass over the frame, in vector code
// where the processor has it, the frame split in strips over the processor's cores. Neutral values
// cost nothing in place and a plain copy, in the same strips, otherwise. Where the library's
// arithmetic is not the one the kernels reproduce (another build or processor), its own steps do
// the work.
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

    // The way the work is done: the best this processor has, unless a test or a benchmark picks one.
    void setKernelPath(adjust::KernelPath path);
    // The way the current adjustment is done: the chosen path, or the library's steps when its
    // arithmetic was not recognised.
    adjust::KernelPath effectivePath() const;

private:
    void prepare();

    PictureAdjustment m_adjustment;
    cv::Mat m_fusedTable = makeFusedTable(m_adjustment);
    bool m_identity = true;
    adjust::KernelPath m_path = adjust::bestPath();
    // The fused table for two bytes at a time (half the look-ups of a byte table), for the portable path.
    std::vector<std::uint16_t> m_pairTable;
    adjust::KernelParams m_kernel; // without its tables, which apply() points at
    // How the library's grey mix rounds for saturation m_roundingFor; none when not recognised.
    std::optional<adjust::MixRounding> m_rounding;
    double m_roundingFor = std::nan("");
    bool m_recognised = true; // the library's grey mix for this saturation is the kernels' arithmetic
    adjust::LibraryWork m_libraryWork;

    static cv::Mat makeFusedTable(const PictureAdjustment &a);
};

} // namespace tolvane
