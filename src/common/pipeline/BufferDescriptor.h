#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// (height, width, channels) of every frame of one buffer; rows are stored without gaps.
struct FrameShape {
    int height = 0;
    int width = 0;
    int channels = 3;

    std::size_t bytes() const
    {
        return static_cast<std::size_t>(height) * static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    }
    friend bool operator==(const FrameShape &, const FrameShape &) = default;
};

// What a child process needs to attach to a frame buffer the parent made. Plain values only, so it
// crosses the process boundary as JSON text on the command line:
// {"shm_name": ..., "meta_name": ..., "buffer_size": 3, "frame_shape": [720, 1280, 3],
//  "dtype": "uint8", "overwrite": true}; "overwrite" is left out by get_names.
struct BufferDescriptor {
    static constexpr std::string_view kDtypeUint8 = "uint8";

    std::string shm_name;
    std::string meta_name;
    int buffer_size = 0;
    FrameShape frame_shape;
    std::string dtype = std::string(kDtypeUint8);
    std::optional<bool> overwrite;

    nlohmann::ordered_json to_json() const;
    std::string to_text() const;
    // Both throw std::invalid_argument saying which field is wrong.
    static BufferDescriptor from_json(const nlohmann::json &json);
    static BufferDescriptor from_text(std::string_view text);

    // Throws std::invalid_argument unless the shape, slot count and element type can make a buffer.
    void validate() const;
};

} // namespace tolvane
