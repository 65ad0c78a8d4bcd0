#include "PictureAdjustment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace tolvane {
namespace {

// Rows per strip: a strip of this many rows is small enough to stay in the cache through every step,
// and its byte count is a multiple of 256, so each library call sees whole vector blocks and a strip
// ends where the whole frame's vector steps would (the last strip carries the frame's own tail).
int stripRows(const cv::Mat &frame)
{
    const std::size_t rowBytes = static_cast<std::size_t>(frame.cols) * frame.elemSize();
    const int align = static_cast<int>(256 / std::gcd(rowBytes, std::size_t{256}));
    const int wanted = std::max(1, static_cast<int>((96 * 1024) / std::max<std::size_t>(rowBytes, 1)));
    return std::max(align, wanted / align * align);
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
    m_pairTable.clear();
    if (m_identity) return;
    // Two neighbouring bytes as one 16-bit index, in the machine's own order: each half maps through
    // the byte table on its own, so the order does not matter.
    const std::uint8_t *table = m_fusedTable.ptr<std::uint8_t>();
    m_pairTable.resize(65536);
    for (std::uint32_t i = 0; i < 65536; ++i)
        m_pairTable[i] = static_cast<std::uint16_t>(table[i & 0xff] | (table[i >> 8] << 8));
}

void FrameAdjuster::applyTable(const std::uint8_t *in, std::uint8_t *out, std::size_t bytes) const
{
    const std::uint16_t *pairs = m_pairTable.data();
    std::size_t i = 0;
    for (; i + 2 <= bytes; i += 2) {
        std::uint16_t v;
        std::memcpy(&v, in + i, 2);
        v = pairs[v];
        std::memcpy(out + i, &v, 2);
    }
    if (i < bytes) out[i] = m_fusedTable.ptr<std::uint8_t>()[in[i]];
}

void FrameAdjuster::apply(cv::Mat &frame)
{
    apply(frame, frame);
}

void FrameAdjuster::apply(const cv::Mat &src, cv::Mat &dst, cv::Mat *copy)
{
    dst.create(src.size(), src.type());
    if (copy) copy->create(src.size(), src.type());
    const bool saturate = m_adjustment.saturation != 1.0;
    if (m_identity && !saturate) {
        // Nothing can change a byte: plain copies, which the memory's speed limits, not the cores.
        if (src.data != dst.data) src.copyTo(dst);
        if (copy) src.copyTo(*copy);
        return;
    }
    const int rows = stripRows(src);
    const int strips = (src.rows + rows - 1) / rows;
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range &range) {
        // Work images of one strip, kept by each worker thread.
        thread_local cv::Mat grey, grey3;
        for (int s = range.start; s < range.end; ++s) {
            const cv::Range r(s * rows, std::min(src.rows, (s + 1) * rows));
            const cv::Mat in = src.rowRange(r);
            cv::Mat out = dst.rowRange(r);
            if (!m_identity) {
                if (in.isContinuous() && out.isContinuous())
                    applyTable(in.data, out.data, in.total() * in.elemSize());
                else
                    for (int row = 0; row < in.rows; ++row)
                        applyTable(in.ptr(row), out.ptr(row), static_cast<std::size_t>(in.cols) * in.elemSize());
            } else if (in.data != out.data)
                in.copyTo(out);
            if (saturate) {
                cv::cvtColor(out, grey, cv::COLOR_BGR2GRAY);
                cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
                cv::addWeighted(out, m_adjustment.saturation, grey3, 1.0 - m_adjustment.saturation, 0.0, out);
            }
            if (copy) out.copyTo(copy->rowRange(r));
        }
    });
}

} // namespace tolvane
