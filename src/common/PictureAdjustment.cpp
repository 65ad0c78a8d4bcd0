#include "PictureAdjustment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace tolvane {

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
}

void FrameAdjuster::apply(cv::Mat &frame)
{
    if (!m_identity) cv::LUT(frame, m_fusedTable, frame);
    if (m_adjustment.saturation != 1.0) {
        cv::cvtColor(frame, m_grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(m_grey, m_grey3, cv::COLOR_GRAY2BGR);
        cv::addWeighted(frame, m_adjustment.saturation, m_grey3, 1.0 - m_adjustment.saturation, 0.0, frame);
    }
}

} // namespace tolvane
