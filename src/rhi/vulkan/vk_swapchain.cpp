#include "rhi/vulkan/vk_internal.h"
