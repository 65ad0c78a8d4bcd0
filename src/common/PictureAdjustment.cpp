#include "PictureAdjustment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane {
namespace {

// Rows per strip: about 96 KB, so the cores share the frame in many small pieces and the table's
// output stays in the cache until it is mixed.
int stripRows(const cv::Mat &frame)
{
    const std::size_t rowBytes = std::max<std::size_t>(static_cast<std::size_t>(frame.cols) * frame.elemSize(), 1);
    return std::max(1, static_cast<int>((96 * 1024) / rowBytes));
}

} // namespace

LookUpTable gammaLookUpTable(double gamma)
{
    LookUpTable table{};
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(i / 255.0, gamma) * 255.0;
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
    return table;
}

nlohmann::ordered_json PictureAdjustment::toMessage() const
{
    nlohmann::ordered_json m;
    m["alpha"] = alpha;
    m["beta"] = beta;
    m["gamma"] = gamma;
    m["lookUpTable"] = lookUpTable;
    m["saturation"] = saturation;
    return m;
}

bool PictureAdjustment::fromMessage(const nlohmann::json &message, PictureAdjustment *out)
{
    const auto number = [&](const char *key, double *v) {
        const auto it = message.find(key);
        if (it == message.end() || !it->is_number()) return false;
        *v = it->get<double>();
        return std::isfinite(*v);
    };
    PictureAdjustment a;
    if (!message.is_object() || !number("alpha", &a.alpha) || !number("beta", &a.beta) ||
        !number("gamma", &a.gamma) || !number("saturation", &a.saturation))
        return false;
    const auto table = message.find("lookUpTable");
    if (table == message.end() || !table->is_array() || table->size() != 256) return false;
    for (std::size_t i = 0; i < 256; ++i) {
        const auto &e = (*table)[i];
        if (!e.is_number_integer() || e.get<int>() < 0 || e.get<int>() > 255) return false;
        a.lookUpTable[i] = static_cast<std::uint8_t>(e.get<int>());
    }
    *out = a;
    return true;
}

cv::Mat FrameAdjuster::makeFusedTable(const PictureAdjustment &a)
{
    // Run the scale-absolute conversion itself over every byte value, so the fused table holds
    // exactly its rounding, then map through the gamma table.
    cv::Mat ramp(1, 256, CV_8U), scaled, fused;
    for (int i = 0; i < 256; ++i) ramp.at<std::uint8_t>(0, i) = static_cast<std::uint8_t>(i);
    cv::convertScaleAbs(ramp, scaled, a.alpha, a.beta);
    const cv::Mat gamma(1, 256, CV_8U, const_cast<std::uint8_t *>(a.lookUpTable.data()));
    cv::LUT(scaled, gamma, fused);
    return fused;
}

void FrameAdjuster::setAdjustment(const PictureAdjustment &adjustment)
{
    m_adjustment = adjustment;
    m_fusedTable = makeFusedTable(adjustment);
    m_identity = true;
    for (int i = 0; i < 256 && m_identity; ++i) m_identity = m_fusedTable.at<std::uint8_t>(0, i) == i;
    // Found again only for a new saturation: the sliders send a message on every step.
    if (adjustment.saturation != 1.0 && !(adjustment.saturation == m_roundingFor)) {
        m_rounding = adjust::libraryMixRounding(adjustment.saturation);
        m_roundingFor = adjustment.saturation;
    }
    prepare();
}

void FrameAdjuster::setKernelPath(adjust::KernelPath path)
{
    m_path = path;
    prepare();
}

adjust::KernelPath FrameAdjuster::effectivePath() const
{
    return m_recognised ? m_path : adjust::KernelPath::LibrarySteps;
}

void FrameAdjuster::prepare()
{
    const double s = m_adjustment.saturation;
    m_kernel = {};
    m_kernel.saturate = s != 1.0;
    m_kernel.keep = static_cast<float>(s);
    m_kernel.greyShare = static_cast<float>(1.0 - s);
    m_recognised = !m_kernel.saturate || (m_rounding && adjust::libraryGreyMatches());
    if (m_kernel.saturate && m_rounding) m_kernel.rounding = *m_rounding;

    m_pairTable.clear();
    if (m_path != adjust::KernelPath::Portable || m_identity) return;
    // Two neighbouring bytes as one 16-bit index, in the machine's own order: each half maps through
    // the byte table on its own, so the order does not matter.
    const std::uint8_t *table = m_fusedTable.ptr<std::uint8_t>();
    m_pairTable.resize(65536);
    for (std::uint32_t i = 0; i < 65536; ++i)
        m_pairTable[i] = static_cast<std::uint16_t>(table[i & 0xff] | (table[i >> 8] << 8));
}

void FrameAdjuster::apply(cv::Mat &frame)
{
    apply(frame, frame);
}

void FrameAdjuster::apply(const cv::Mat &src, cv::Mat &dst, cv::Mat *copy)
{
    dst.create(src.size(), src.type());
    if (copy) copy->create(src.size(), src.type());
    // Neutral values cannot change a byte: the frame is only copied where it has to go, and even
    // that is split over the cores, since one core alone does not reach the memory's speed.
    const bool unchanged = neutral();
    const bool inPlace = src.data == dst.data;
    if (unchanged && inPlace && !copy) return;
    const adjust::KernelPath path = src.type() == CV_8UC3 ? effectivePath() : adjust::KernelPath::LibrarySteps;
    if (!unchanged && path == adjust::KernelPath::LibrarySteps) {
        adjust::adjustWithLibrary(src, dst, m_adjustment, m_libraryWork);
        if (copy) dst.copyTo(*copy);
        return;
    }
    // The tables are pointed at here, not kept, so that a copied adjuster uses its own.
    adjust::KernelParams kernel = m_kernel;
    kernel.table = m_identity ? nullptr : m_fusedTable.ptr<std::uint8_t>();
    kernel.pairTable = m_pairTable.empty() ? nullptr : m_pairTable.data();
    const std::size_t pixelBytes = src.elemSize();
    const auto work = [&](const std::uint8_t *in, std::uint8_t *out, std::uint8_t *twin, std::size_t pixels) {
        if (!unchanged) {
            adjust::adjustPixels(path, kernel, in, out, twin, pixels);
            return;
        }
        if (!inPlace) std::memcpy(out, in, pixels * pixelBytes);
        if (twin) std::memcpy(twin, in, pixels * pixelBytes);
    };
    const int rows = stripRows(src);
    const int strips = (src.rows + rows - 1) / rows;
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range &range) {
        for (int s = range.start; s < range.end; ++s) {
            const cv::Range r(s * rows, std::min(src.rows, (s + 1) * rows));
            const cv::Mat in = src.rowRange(r);
            cv::Mat out = dst.rowRange(r);
            cv::Mat twin = copy ? copy->rowRange(r) : cv::Mat();
            if (in.isContinuous() && out.isContinuous() && (twin.empty() || twin.isContinuous())) {
                work(in.data, out.data, twin.empty() ? nullptr : twin.data, in.total());
                continue;
            }
            for (int row = 0; row < in.rows; ++row)
                work(in.ptr(row), out.ptr(row), twin.empty() ? nullptr : twin.ptr(row), static_cast<std::size_t>(in.cols));
        }
    });
}

} // namespace tolvane
