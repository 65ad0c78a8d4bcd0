#include "adjust/LibraryAdjustment.h"

#include "PictureAdjustment.h"

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace tolvane::adjust {

void adjustWithLibrary(const cv::Mat &in, cv::Mat &out, const PictureAdjustment &a, LibraryWork &work)
{
    cv::convertScaleAbs(in, work.adjusted, a.alpha, a.beta);
    cv::LUT(work.adjusted, cv::Mat(1, 256, CV_8U, const_cast<std::uint8_t *>(a.lookUpTable.data())), out);
    if (a.saturation != 1.0) {
        cv::cvtColor(out, work.grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(work.grey, work.grey3, cv::COLOR_GRAY2BGR);
        cv::addWeighted(out, a.saturation, work.grey3, 1.0 - a.saturation, 0.0, out);
    }
}

std::optional<MixRounding> libraryMixRounding(double saturation)
{
    // Every (value, grey) pair; the second copy holds one value per row, so the library takes it
    // one element at a time.
    cv::Mat values(1, 65536, CV_8U), greys(1, 65536, CV_8U), mixed;
    cv::Mat valueColumn(65536, 2, CV_8U), greyColumn(65536, 2, CV_8U), mixedColumn(65536, 2, CV_8U);
    for (int i = 0; i < 65536; ++i) {
        values.at<std::uint8_t>(i) = valueColumn.at<std::uint8_t>(i, 0) = static_cast<std::uint8_t>(i & 0xff);
        greys.at<std::uint8_t>(i) = greyColumn.at<std::uint8_t>(i, 0) = static_cast<std::uint8_t>(i >> 8);
    }
    cv::addWeighted(values, saturation, greys, 1.0 - saturation, 0.0, mixed);
    cv::Mat one = mixedColumn.col(0);
    cv::addWeighted(valueColumn.col(0), saturation, greyColumn.col(0), 1.0 - saturation, 0.0, one);
    for (int i = 0; i < 65536; ++i)
        if (mixed.at<std::uint8_t>(i) != mixedColumn.at<std::uint8_t>(i, 0)) return std::nullopt;

    const float keep = static_cast<float>(saturation), greyShare = static_cast<float>(1.0 - saturation);
    for (const MixRounding rounding : {MixRounding::Separate, MixRounding::Fused}) {
        bool all = true;
        for (int i = 0; i < 65536 && all; ++i)
            all = mixByte(i & 0xff, static_cast<float>(i >> 8) * greyShare, keep, rounding) == mixed.at<std::uint8_t>(i);
        if (all) return rounding;
    }
    return std::nullopt;
}

bool libraryGreyMatches()
{
    static const bool matches = [] {
        // Every blue-green pair with a red that varies along both, and a random picture; whole rows
        // of 256 pixels, then the same bytes as rows of 31 pixels, which the vector code leaves to
        // its code for the ends of rows.
        cv::Mat pixels(512, 256, CV_8UC3);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                pixels.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                                       static_cast<std::uint8_t>((x * 37 + y * 101) & 0xff));
        cv::Mat random = pixels.rowRange(256, 512);
        cv::RNG rng(20261216);
        rng.fill(random, cv::RNG::UNIFORM, 0, 256);
        const cv::Mat narrow(pixels.total() / 31, 31, CV_8UC3, pixels.data);
        for (const cv::Mat &image : {pixels, narrow}) {
            cv::Mat grey;
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
            const std::uint8_t *p = image.data;
            for (std::size_t i = 0; i < image.total(); ++i, p += 3)
                if (grey.data[i] != greyOf(p[0], p[1], p[2])) return false;
        }
        return true;
    }();
    return matches;
}

} // namespace tolvane::adjust
