// The Vulkan device: instance, validation sink, adapter choice, capabilities, the one queue with
// its timeline semaphore, command-list pools, submission, waits and retirement.
#include "rhi/vulkan/vk_internal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>

namespace ostrel::rhi::vulkan {

namespace {

// Held by both functions that touch g_destructorErrors, so destructors on different threads can
// add notes while another thread takes them.
std::mutex g_destructorErrorsLock;
std::vector<std::string> g_destructorErrors;

// Used for the duration wait returns. A steady clock does not jump when the system time is set, so
// the difference of two readings cannot go negative.
int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs inside the Vulkan call that triggered the message, on that call's thread. It only records
// into the sink; raising is left to the sink_.check() calls in submit and wait, outside the
// driver's stack.
VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data,
                                          void* user) {
    // This is the &sink_ given as pUserData in createInstance, so the sink has to outlive the
    // messenger. destroy removes the messenger while the device object's members still exist.
    auto* sink = static_cast<DebugSink*>(user);
    const bool error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    sink->add(error, data ? data->messageIdNumber : 0, data ? data->pMessage : nullptr);
    // VK_FALSE lets the triggering Vulkan call carry on; VK_TRUE would make it fail with a
    // validation error code.
    return VK_FALSE;
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127 in an adapter name.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
    for (const auto& e : list)
        if (std::strcmp(e.extensionName, name) == 0) return true;
    return false;
}

} // namespace

// An exception must not leave a destructor, so it is turned into a "where: what" line here and
// kept until take_destructor_errors collects it.
void note_destructor_error(const char* where, const std::exception& e) {
    std::lock_guard<std::mutex> g(g_destructorErrorsLock);
    g_destructorErrors.push_back(std::string(where) + ": " + e.what());
}

std::vector<std::string> take_destructor_errors() {
    std::lock_guard<std::mutex> g(g_destructorErrorsLock);
    std::vector<std::string> out;
    // Swapping with an empty vector hands over the notes and clears the list in one step under the
    // lock, so a note is returned once and none is lost between reading and clearing.
    out.swap(g_destructorErrors);
    return out;
}

// The three steps build on each other: createDevice needs the physical device, and choosing that
// needs the instance.
DeviceImpl::DeviceImpl(const DeviceOptions& o) : options(o), sink_(false, !o.quietDebugErrors) {
    try {
        createInstance();
        chooseDevice();
        createDevice();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the partly built
        // device is released here. destroy tests its handles for this reason.
        destroy();
        throw;
    }
    // Registered only once construction has succeeded, so a device that failed halfway is not left
    // in the registry.
    register_report_device(this);
}

DeviceImpl::~DeviceImpl() {
    // The idle wait raises after a device loss or validation errors: recorded, then the release
    // goes on with the GPU treated as idle.
    try {
        // Waits through the timeline while the sink and retire queue still exist. destroy then
        // calls vkDeviceWaitIdle itself, which also covers the case where this wait raised.
        if (device) waitIdle();
    } catch (const std::exception& e) {
        note_destructor_error("~DeviceImpl", e);
    }
    destroy();
    unregister_report_device(this);
}

// gcc marks an AddressSanitizer build with __SANITIZE_ADDRESS__, clang (before 16) only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_RHI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_RHI_ASAN 1
#endif
#endif

namespace {

// Sanitizer builds: the loader unloads the drivers it probed and the layers with the last
// instance, and what they never freed then reaches the leak check without a module to name
// it. Kept loaded, those leaks are named (and suppressed by the tests' list); ours stay checked.
void keep_driver_modules_for_leak_check() {
#if defined(OSTREL_RHI_ASAN)
    // A function-local static runs its initializer once, even with several threads, so creating
    // more devices does not open the libraries again.
    static const bool kept = [] {
        for (const char* lib :
             {"libvulkan_lvp.so", "libvulkan_intel.so", "libvulkan_intel_hasvk.so",
              "libvulkan_radeon.so", "libVkLayer_khronos_validation.so",
              "libVkLayer_MESA_device_select.so"})
            ::dlopen(lib, RTLD_NOW | RTLD_NODELETE); // absent ones are skipped
        return true;
    }();
    (void)kept;
#endif
}

} // namespace

// Creates the instance with only the layers and extensions the system reports, as vkCreateInstance
// fails when asked for one that is absent. A missing validation layer therefore turns validation
// off instead of failing.
void DeviceImpl::createInstance() {
    keep_driver_modules_for_leak_check();
    uint32_t n = 0;
    // Usual Vulkan enumeration in two calls: the first, with a null array, writes the count to n,
    // the second fills the array sized from it. The same pattern returns for extensions, devices
    // and queue families.
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> layers(n);
    vkEnumerateInstanceLayerProperties(&n, layers.data());
    bool validation = false;
    if (options.debugLayer)
        for (const auto& l : layers)
            if (std::strcmp(l.layerName, "VK_LAYER_KHRONOS_validation") == 0) validation = true;
    n = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> exts(n);
    vkEnumerateInstanceExtensionProperties(nullptr, &n, exts.data());

    std::vector<const char*> enabled;
    // Debug utils follow the validation layer, not just the extension. Without validation there is
    // no messenger, and setName returns at once.
    debugUtils = validation && has_extension(exts, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (debugUtils) enabled.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Window surfaces for the swap chain: whatever the system offers of these.
    for (const char* e : {VK_KHR_SURFACE_EXTENSION_NAME, "VK_KHR_xlib_surface",
                          "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"})
        if (has_extension(exts, e)) enabled.push_back(e);

    auto app = vk_init<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "pellix";
    app.apiVersion = VK_API_VERSION_1_3;
    auto ci = vk_init<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ci.pApplicationInfo = &app;
    const char* layerName = "VK_LAYER_KHRONOS_validation";
    if (validation) {
        ci.enabledLayerCount = 1;
        ci.ppEnabledLayerNames = &layerName;
    }
    ci.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    // Vulkan reads these arrays and chained structs through pointers, so enabled, app, layerName,
    // gpuAv and vf must all stay in scope until vkCreateInstance returns.
    ci.ppEnabledExtensionNames = enabled.data();
    VkValidationFeatureEnableEXT gpuAv = VK_VALIDATION_FEATURE_ENABLE_GPU_ASSISTED_EXT;
    auto vf = vk_init<VkValidationFeaturesEXT>(VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT);
    if (validation && options.gpuValidation) {
        vf.enabledValidationFeatureCount = 1;
        vf.pEnabledValidationFeatures = &gpuAv;
        ci.pNext = &vf;
    }
    RHI_CHECK(vkCreateInstance(&ci, nullptr, &instance));
    if (debugUtils) {
        // Enabled before the messenger exists, so that the sink is ready for the first message.
        sink_.enable();
        // The messenger functions belong to an extension and are fetched from the instance instead
        // of being linked. destroy and setName do the same for theirs.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        auto mi = vk_init<VkDebugUtilsMessengerCreateInfoEXT>(
            VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
        // Information and verbose messages are left out, and the type mask below admits validation
        // messages alone, so general and performance messages do not reach the sink.
        mi.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                             VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        mi.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
        mi.pfnUserCallback = on_message;
        mi.pUserData = &sink_;
        RHI_CHECK(create(instance, &mi, nullptr, &messenger));
    }
}

// Sorts the adapters into hardware ones and the first CPU one, then reads options.adapter in four
// ways: empty takes the default, "warp" the CPU adapter, a whole number an index, and other text
// part of a name. A failed choice raises instead of falling back to another adapter.
void DeviceImpl::chooseDevice() {
    uint32_t n = 0;
    RHI_CHECK(vkEnumeratePhysicalDevices(instance, &n, nullptr));
    std::vector<VkPhysicalDevice> all(n);
    RHI_CHECK(vkEnumeratePhysicalDevices(instance, &n, all.data()));
    std::vector<VkPhysicalDevice> hardware;
    VkPhysicalDevice software = VK_NULL_HANDLE;
    for (VkPhysicalDevice p : all) {
        VkPhysicalDeviceProperties pp;
        vkGetPhysicalDeviceProperties(p, &pp);
        if (pp.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
            // Only the first CPU adapter is kept. CPU adapters stay out of the hardware list, so
            // they take up no index: with CPU, A, B reported in that order, "0" is A and "1" is B.
            if (!software) software = p;
        } else {
            hardware.push_back(p);
        }
    }
    const std::string& a = options.adapter;
    // Does not return, since RHI_RULE raises. The callers depend on that: the index branch reads
    // hardware[index] straight after it.
    auto noMatch = [&]() { RHI_RULE("adapter '%s': no hardware adapter matches", a.c_str()); };
    if (a.empty()) {
        // With no name given, the first hardware adapter in the driver's order wins, and the CPU
        // adapter is used only when there is no hardware at all.
        physical = !hardware.empty() ? hardware[0] : (software ? software : VK_NULL_HANDLE);
        if (!physical)
            raise_result(VK_ERROR_INITIALIZATION_FAILED, "vkEnumeratePhysicalDevices (no device)",
                         __FILE__, __LINE__);
    } else if (lower(a) == "warp") {
        if (!software)
            raise_result(VK_ERROR_INITIALIZATION_FAILED,
                         "vkEnumeratePhysicalDevices (no software device)", __FILE__, __LINE__);
        physical = software;
    } else {
        char* end = nullptr;
        const unsigned long index = std::strtoul(a.c_str(), &end, 10);
        // An index only if the digits reach the end of the string: "780" is index 780 and most
        // likely fails the range check, while "780m" stops at the m and is searched as a name.
        // "-1" wraps to a huge unsigned value and is also out of range.
        if (end && *end == '\0') {
            if (index >= hardware.size()) noMatch();
            physical = hardware[index];
        } else {
            const std::string want = lower(a);
            for (VkPhysicalDevice p : hardware) {
                VkPhysicalDeviceProperties pp;
                vkGetPhysicalDeviceProperties(p, &pp);
                // Both sides are lowercased and any part of the name will do, so a short text can
                // fit several adapters; the first in enumeration order is taken.
                if (lower(pp.deviceName).find(want) != std::string::npos) {
                    physical = p;
                    break;
                }
            }
            if (!physical) noMatch();
        }
    }
    // Kept for the life of the device: createDevice reads the limits and API version, allocate
    // picks memory types from memProps, and adapterName returns the name.
    vkGetPhysicalDeviceProperties(physical, &props);
    vkGetPhysicalDeviceMemoryProperties(physical, &memProps);
}

// Checks what the interface cannot do without, then creates the device, its queue, the two
// timelines, the shader heap, the pipeline layout and the helper queues. An early raise leaves the
// later members empty, which destroy copes with.
void DeviceImpl::createDevice() {
    // Capabilities: Vulkan 1.3 with dynamic rendering, synchronization2, timeline semaphores
    // and buffer device addresses.
    auto f13 = vk_init<VkPhysicalDeviceVulkan13Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    auto f12 = vk_init<VkPhysicalDeviceVulkan12Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    auto f11 = vk_init<VkPhysicalDeviceVulkan11Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    // Links f2 to f11 to f12 to f13, so the single query below fills all four structs.
    f12.pNext = &f13;
    f11.pNext = &f12;
    auto f2 = vk_init<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    f2.pNext = &f11;
    vkGetPhysicalDeviceFeatures2(physical, &f2);

    const char* missing = nullptr;
    int32_t sm = 0x65;
    // The cap can only lower the model. A cap of 0x66 leaves 0x65, zero or less means no cap, and
    // 0x60 gives 0x60, which the check below rejects as lacking shader model 6.5.
    if (options.shaderModelCap > 0 && options.shaderModelCap < sm) sm = options.shaderModelCap;
    // Only the first lack found is named in the error. The version comes first because the feature
    // structs chained above are meaningful only on a device that knows them.
    if (props.apiVersion < VK_API_VERSION_1_3)
        missing = "Vulkan 1.3";
    else if (sm < 0x65)
        missing = "shader model 6.5";
    else if (!f13.dynamicRendering)
        missing = "dynamic rendering";
    else if (!f13.synchronization2)
        missing = "synchronization2";
    else if (!f12.timelineSemaphore)
        missing = "timeline semaphores";
    else if (!f12.bufferDeviceAddress)
        missing = "buffer device addresses";
    if (missing) {
        std::string t = format_text(
            200,
            "the adapter lacks %s (needs Vulkan 1.3, has %u.%u, with dynamic rendering, "
            "synchronization2, timeline semaphores and buffer device addresses)",
            missing, VK_API_VERSION_MAJOR(props.apiVersion),
            VK_API_VERSION_MINOR(props.apiVersion));
        throw_rhi_error(kUnsupported, t.c_str(), __FILE__, __LINE__, false, empty_report());
    }

    uint32_t n = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &n, nullptr);
    std::vector<VkQueueFamilyProperties> families(n);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &n, families.data());
    // A separate flag is needed because family 0 is a valid answer and could not be told from
    // "none found".
    bool found = false;
    for (uint32_t i = 0; i < n && !found; ++i) {
        const VkQueueFlags want = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
        // Comparing with want demands both bits. Testing for non-zero would accept a compute-only
        // family: with compute-only at 0 and graphics plus compute at 1, this picks 1.
        if ((families[i].queueFlags & want) == want) {
            queueFamily = i;
            found = true;
        }
    }
    if (!found)
        throw_rhi_error(kUnsupported, "the adapter lacks a graphics and compute queue", __FILE__,
                        __LINE__, false, empty_report());

    n = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> exts(n);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &n, exts.data());
    std::vector<const char*> enabled;
    // The extensions from here on are optional: a missing one drops a feature, recorded in a flag
    // such as memoryBudget or calibrated, and does not fail device creation.
    if (has_extension(exts, VK_KHR_SWAPCHAIN_EXTENSION_NAME))
        enabled.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    memoryBudget = has_extension(exts, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
    if (memoryBudget) enabled.push_back(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
    const bool stencilExport = has_extension(exts, VK_EXT_SHADER_STENCIL_EXPORT_EXTENSION_NAME);
    if (has_extension(exts, VK_EXT_CALIBRATED_TIMESTAMPS_EXTENSION_NAME)) {
        // Scope end times on the steady clock need the device and the monotonic clock.
        auto domains = reinterpret_cast<PFN_vkGetPhysicalDeviceCalibrateableTimeDomainsEXT>(
            vkGetInstanceProcAddr(instance, "vkGetPhysicalDeviceCalibrateableTimeDomainsEXT"));
        uint32_t count = 0;
        if (domains && domains(physical, &count, nullptr) == VK_SUCCESS) {
            std::vector<VkTimeDomainEXT> list(count);
            domains(physical, &count, list.data());
            const auto has = [&](VkTimeDomainEXT d) {
                return std::find(list.begin(), list.end(), d) != list.end();
            };
            // Both clocks are required because scopeResults reads them in one call to relate GPU
            // ticks to steady-clock time; one alone gives no relation.
            calibrated = has(VK_TIME_DOMAIN_DEVICE_EXT) && has(VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT);
        }
        if (calibrated) enabled.push_back(VK_EXT_CALIBRATED_TIMESTAMPS_EXTENSION_NAME);
    }
    if (stencilExport) enabled.push_back(VK_EXT_SHADER_STENCIL_EXPORT_EXTENSION_NAME);
    // Fragment-shader pixel interlock: the rasterizer-ordered views of the depth test.
    bool interlock = false;
    if (has_extension(exts, VK_EXT_FRAGMENT_SHADER_INTERLOCK_EXTENSION_NAME) &&
        !options.noRasterizerOrderedViews) {
        // The extension being listed does not mean the pixel variant works, so its feature bit is
        // asked for separately. This struct is queried only when the extension exists.
        auto fi = vk_init<VkPhysicalDeviceFragmentShaderInterlockFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_INTERLOCK_FEATURES_EXT);
        auto query =
            vk_init<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
        query.pNext = &fi;
        vkGetPhysicalDeviceFeatures2(physical, &query);
        interlock = fi.fragmentShaderPixelInterlock == VK_TRUE;
    }
    if (interlock) enabled.push_back(VK_EXT_FRAGMENT_SHADER_INTERLOCK_EXTENSION_NAME);

    // Enable what the interface uses of what the device has.
    VkPhysicalDeviceFeatures core{};
    const VkPhysicalDeviceFeatures& have = f2.features;
    // Copying the reported bit asks for a feature exactly when it is present; requesting an absent
    // one would make vkCreateDevice fail. Features not listed here stay off, so new code that
    // needs one must add it.
    core.independentBlend = have.independentBlend;
    core.multiDrawIndirect = have.multiDrawIndirect;
    core.drawIndirectFirstInstance = have.drawIndirectFirstInstance;
    core.samplerAnisotropy = have.samplerAnisotropy;
    core.textureCompressionBC = have.textureCompressionBC;
    core.fragmentStoresAndAtomics = have.fragmentStoresAndAtomics;
    core.vertexPipelineStoresAndAtomics = have.vertexPipelineStoresAndAtomics;
    core.shaderInt64 = have.shaderInt64;
    core.shaderStorageImageWriteWithoutFormat = have.shaderStorageImageWriteWithoutFormat;
    core.shaderStorageImageReadWithoutFormat = have.shaderStorageImageReadWithoutFormat;
    core.depthClamp = have.depthClamp;
    core.depthBiasClamp = have.depthBiasClamp;
    auto e13 = vk_init<VkPhysicalDeviceVulkan13Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    e13.dynamicRendering = VK_TRUE;
    e13.synchronization2 = VK_TRUE;
    e13.maintenance4 = f13.maintenance4; // glslang writes LocalSizeId for Vulkan 1.3
    auto ei = vk_init<VkPhysicalDeviceFragmentShaderInterlockFeaturesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_INTERLOCK_FEATURES_EXT);
    ei.fragmentShaderPixelInterlock = VK_TRUE;
    // Chained only if the feature and its extension are both enabled. The struct is filled in
    // either way, but has no effect while nothing points to it.
    if (interlock) e13.pNext = &ei;
    auto e12 = vk_init<VkPhysicalDeviceVulkan12Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    e12.timelineSemaphore = VK_TRUE;
    e12.bufferDeviceAddress = VK_TRUE;
    e12.scalarBlockLayout = f12.scalarBlockLayout;
    e12.shaderInt8 = f12.shaderInt8;
    e12.storageBuffer8BitAccess = f12.storageBuffer8BitAccess;
    e12.pNext = &e13;
    auto e11 = vk_init<VkPhysicalDeviceVulkan11Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    e11.shaderDrawParameters = f11.shaderDrawParameters;
    e11.storageBuffer16BitAccess = f11.storageBuffer16BitAccess;
    // The finished chain runs di, e11, e12, e13 and, with interlock, ei. The core features go
    // separately through pEnabledFeatures, which Vulkan allows because no
    // VkPhysicalDeviceFeatures2 is in this chain.
    e11.pNext = &e12;

    const float priority = 1.0f;
    auto qi = vk_init<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qi.queueFamilyIndex = queueFamily;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    auto di = vk_init<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    di.pNext = &e11;
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    di.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    di.ppEnabledExtensionNames = enabled.data();
    di.pEnabledFeatures = &core;
    RHI_CHECK(vkCreateDevice(physical, &di, nullptr, &device));
    // Vulkan requires callers to serialise use of a queue, so each vkQueueSubmit2 in this file
    // runs under submitLock_.
    vkGetDeviceQueue(device, queueFamily, 0, &queue);

    auto st = vk_init<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
    st.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    // Both timelines start at 0 and are signalled with rising values. A value of 0 therefore
    // counts as reached from the start.
    st.initialValue = 0;
    auto si = vk_init<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    si.pNext = &st;
    RHI_CHECK(vkCreateSemaphore(device, &si, nullptr, &timeline));
    // Image initialisation counts on its own timeline, so initImage does not use up fence values
    // of the main one, which callers compare and wait on.
    RHI_CHECK(vkCreateSemaphore(device, &si, nullptr, &initTimeline));

    // The heap: a small fixed array (the shaders select entries with constant indices); 28
    // entries in four tables and the six samplers stay within 128 resources a stage.
    int32_t aniso = options.maxAnisotropy <= 0 ? (options.maxAnisotropy == 0 ? 1 : 16)
                                               : std::min(options.maxAnisotropy, 16);
    if (!have.samplerAnisotropy) aniso = 1;
    aniso = std::min<int32_t>(aniso, static_cast<int32_t>(props.limits.maxSamplerAnisotropy));
    // Has to exist before the pipeline layout, which is built from heap->setLayout.
    heap = std::make_unique<ShaderHeap>(*this, ShaderHeap::kHeapSize,
                                        static_cast<float>(aniso < 1 ? 1 : aniso));

    // Vulkan guarantees at least 128 bytes of push constants, so this comes to 128 on a conforming
    // device. The root signature cache gets the same number, keeping it in step with the layout's
    // range.
    pushBytes = std::min<uint32_t>(128, props.limits.maxPushConstantsSize);
    VkPushConstantRange range{VK_SHADER_STAGE_ALL, 0, pushBytes};
    auto pl = vk_init<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pl.setLayoutCount = 1;
    pl.pSetLayouts = &heap->setLayout;
    pl.pushConstantRangeCount = 1;
    pl.pPushConstantRanges = &range;
    RHI_CHECK(vkCreatePipelineLayout(device, &pl, nullptr, &pipelineLayout));
    rootSigs = std::make_unique<RootSigCache>(pushBytes);

    info_.shaderModel = sm;
    info_.rasterizerOrderedViews = interlock;
    info_.maxStorageBufferBytes = props.limits.maxStorageBufferRange;
    // An override of 0 follows the device, 2 forces the feature on, and any other value forces it
    // off.
    info_.shaderStencilRef =
        options.stencilRefOverride == 0 ? stencilExport : options.stencilRefOverride == 2;
    info_.timestampFrequency = 0;
    // timestampPeriod is nanoseconds per tick, so its inverse gives ticks per second, and adding
    // 0.5 rounds to nearest: a period of 1.5 gives 666666667. The frequency stays 0 if the queue
    // family has no timestamps.
    if (families[queueFamily].timestampValidBits > 0 && props.limits.timestampPeriod > 0)
        info_.timestampFrequency =
            static_cast<uint64_t>(1e9 / static_cast<double>(props.limits.timestampPeriod) + 0.5);
    info_.heapSize = heap->size;
    info_.descriptorIndexing = false;

    scopeTimer_ = std::make_unique<ScopeTimerCore>(info_.timestampFrequency);
    retire_ = std::make_unique<RetireQueue>(options.retireBudgetMs);
    heap->makeDummies();
}

// Releases in reverse order of dependence: objects made from the device go before the device, and
// the messenger and device before the instance. It also runs on a half-built device from the
// constructor, so handles and owners are tested first. Being noexcept, it would end the program if
// anything here threw.
void DeviceImpl::destroy() noexcept {
    if (device) vkDeviceWaitIdle(device); // whatever it returns, nothing may run any more
    // Releases retired objects whatever fence value they wait for, which is allowed only because
    // the device was just made idle.
    if (retire_) retire_->releaseAll();
    {
        std::lock_guard<std::mutex> g(listLock_);
        // freeLists_ holds plain pointers into lists_, so it is emptied before the owners destroy
        // the lists.
        freeLists_.clear();
        lists_.clear();
    }
    {
        std::lock_guard<std::mutex> g(scopeSetsLock_);
        for (auto& s : scopeSets_) {
            // ScopeSet does not destroy its query pool by itself, so it is done by hand here,
            // while the device still exists.
            if (s->pool) vkDestroyQueryPool(device, s->pool, nullptr);
            s->readback.reset();
        }
        scopeSets_.clear();
    }
    heap.reset();
    rootSigs.reset();
    if (device) {
        // Destroying a pool also frees the command buffers allocated from it, so a.cb needs no
        // call of its own.
        for (auto& a : allocators_)
            if (a.pool) vkDestroyCommandPool(device, a.pool, nullptr);
        allocators_.clear();
        if (pipelineLayout) vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        if (timeline) vkDestroySemaphore(device, timeline, nullptr);
        if (initTimeline) vkDestroySemaphore(device, initTimeline, nullptr);
        vkDestroyDevice(device, nullptr);
        device = VK_NULL_HANDLE;
    }
    // Removed after the device so that validation messages raised while the device is destroyed
    // still reach the sink.
    if (messenger) {
        auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroyMessenger) destroyMessenger(instance, messenger, nullptr);
        messenger = VK_NULL_HANDLE;
    }
    if (instance) {
        vkDestroyInstance(instance, nullptr);
        instance = VK_NULL_HANDLE;
    }
}

std::string DeviceImpl::adapterName() const {
    return physical ? props.deviceName : "";
}

VideoMemoryInfo DeviceImpl::videoMemory() {
    VideoMemoryInfo out;
    // Without the budget extension there are no figures, and the result goes back without valid
    // being set. Callers must test valid before using the sums.
    if (!memoryBudget) return out;
    auto budget = vk_init<VkPhysicalDeviceMemoryBudgetPropertiesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT);
    auto mp = vk_init<VkPhysicalDeviceMemoryProperties2>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2);
    mp.pNext = &budget;
    vkGetPhysicalDeviceMemoryProperties2(physical, &mp);
    for (uint32_t i = 0; i < mp.memoryProperties.memoryHeapCount; ++i) {
        const bool local =
            mp.memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
        (local ? out.localUsage : out.nonLocalUsage) += budget.heapUsage[i];
        (local ? out.localBudget : out.nonLocalBudget) += budget.heapBudget[i];
    }
    out.valid = true;
    return out;
}

// True only if every requested use among the four tested is supported; with no bits set, any known
// format passes. Only optimal tiling is examined, so the answer says nothing about linear images.
bool DeviceImpl::formatSupports(Format format, uint32_t bits) {
    // A format with no block size has no usable Vulkan counterpart to ask about, so it is refused
    // before the driver is called.
    if (format_info(format).bytesPerBlock == 0) return false;
    VkFormatProperties fp;
    vkGetPhysicalDeviceFormatProperties(physical, static_cast<VkFormat>(vk_format(format)), &fp);
    const VkFormatFeatureFlags f = fp.optimalTilingFeatures;
    if ((bits & SupportSampled) && !(f & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)) return false;
    if ((bits & SupportRenderTarget) && !(f & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT)) return false;
    if ((bits & SupportTypedStore) && !(f & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) return false;
    if ((bits & SupportBlendable) && !(f & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
        return false;
    return true;
}

// Creates nothing: the caller gets null with the reason in error, and no exception, so the null
// has to be checked.
Upscaler* DeviceImpl::createUpscaler(UpscalerKind kind, std::string& error) {
    error = kind == UpscalerKind::Fsr2 ? "FSR 2 is not built into Tandrel yet"
                                       : "DLSS is not built into Tandrel yet";
    return nullptr;
}

void DeviceImpl::appendFaultReport(std::string& report) const {
    if (!options.gpuCrashReport) {
        append_line(report, "device fault data: off (create the device with "
                            "DeviceOptions::gpuCrashReport to ask for it)");
        return;
    }
    append_line(report, "device fault data: not available on this system");
}

// Records a device loss and does not raise; callers follow it with their own check. Nothing in
// this file clears lost_, so after a loss later submits, signals and waits raise without calling
// the queue.
void DeviceImpl::noteResult(VkResult r) {
    if (r == VK_ERROR_DEVICE_LOST) lost_.store(VK_ERROR_DEVICE_LOST);
}

// Sets the flag a real loss would set and leaves the GPU alone, so the error paths can be
// exercised on a working device.
bool DeviceImpl::simulateDeviceLoss() {
    lost_.store(VK_ERROR_DEVICE_LOST);
    return true;
}

// ---- command allocators and lists ----

VkCommandBuffer DeviceImpl::beginOneTime(size_t& which) {
    // acquire gets the completed value so that it can tell which allocators the GPU has finished
    // with, and calls the lambda when a new one is needed. The index it returns is also the index
    // into allocators_, so the lambda must append exactly one entry. The caller then owes the pool
    // a submitted or release call for that index.
    which = allocatorPool_.acquire(completedValue(), [&] {
        CommandAllocator a;
        auto pi = vk_init<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        pi.queueFamilyIndex = queueFamily;
        RHI_CHECK(vkCreateCommandPool(device, &pi, nullptr, &a.pool));
        auto ai =
            vk_init<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = a.pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        VkResult r = vkAllocateCommandBuffers(device, &ai, &a.cb);
        if (r != VK_SUCCESS) {
            // The pool is not in allocators_ yet, so destroy would not find it; it has to be freed
            // before raising.
            vkDestroyCommandPool(device, a.pool, nullptr);
            raise_result(r, "vkAllocateCommandBuffers(device, &ai, &a.cb)", __FILE__, __LINE__);
        }
        std::lock_guard<std::mutex> g(allocatorsLock_);
        allocators_.push_back(a);
    });
    CommandAllocator a;
    {
        std::lock_guard<std::mutex> g(allocatorsLock_);
        // Copied under the lock instead of referenced, because another thread's push_back can move
        // the vector's storage.
        a = allocators_[which];
    }
    try {
        // Resets everything recorded from this pool, which Vulkan allows only when none of it is
        // still pending on the GPU.
        RHI_CHECK(vkResetCommandPool(device, a.pool, 0));
        auto bi = vk_init<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        RHI_CHECK(vkBeginCommandBuffer(a.cb, &bi));
    } catch (...) {
        // Without this the index would stay taken for good, since the caller never learns it
        // failed after acquiring one.
        allocatorPool_.release(which);
        throw;
    }
    return a.cb;
}

CommandList* DeviceImpl::begin() {
    // Each begin is also the regular moment to free retired objects whose fence value has passed,
    // so memory is given back even if nobody calls wait.
    retire_->releaseRetired(completedValue());
    size_t which = 0;
    VkCommandBuffer cb = beginOneTime(which);
    CommandListImpl* list = nullptr;
    {
        std::lock_guard<std::mutex> g(listLock_);
        if (!freeLists_.empty()) {
            list = freeLists_.back();
            freeLists_.pop_back();
        } else {
            // lists_ owns every list until destroy, and freeLists_ names the idle ones. Holding
            // them by unique_ptr keeps the pointers given to callers valid when the vector grows.
            lists_.push_back(std::make_unique<CommandListImpl>(*this));
            list = lists_.back().get();
        }
    }
    // Done outside the lock: the list is already off freeLists_, so no other begin can receive it.
    list->reset(which, cb);
    return list;
}

// Finds the list by comparing addresses and reads it only after a match, so a pointer from another
// device is refused without being dereferenced. It checks and returns the list but does not mark
// it as taken.
CommandListImpl* DeviceImpl::takeList(CommandList* list) {
    auto* l = static_cast<CommandListImpl*>(list);
    std::lock_guard<std::mutex> g(listLock_);
    for (auto& owned : lists_) {
        if (owned.get() != l) continue;
        // submit and discard clear recording, so submitting or abandoning the same list a second
        // time raises here.
        if (!l->recording)
            RHI_RULE("submit: the list is not recording (begin hands each list out once)");
        return l;
    }
    RHI_RULE("submit: the list was not handed out by this device");
}

// Takes back a list that will not run. Takes listLock_ itself, so it must not be called with that
// lock held.
void DeviceImpl::discard(CommandListImpl* l) {
    l->recording = false;
    l->abandon();
    // Released with value 0, which the timeline has reached from the start, because no GPU work
    // uses these snapshots.
    for (size_t id : l->snapshots) heap->releaseSnapshot(id, 0);
    l->snapshots.clear();
    // The command buffer is left recording or executable; the pool reset of its next use drops it.
    allocatorPool_.release(l->allocator);
    std::lock_guard<std::mutex> g(listLock_);
    // A list entered twice would be handed to two callers by later begin calls, so it is added
    // only if absent.
    if (std::find(freeLists_.begin(), freeLists_.end(), l) == freeLists_.end())
        freeLists_.push_back(l);
}

void DeviceImpl::abandon(CommandList* list) {
    discard(takeList(list));
}

// Finishes and queues the list, then tags everything it used with the new fence value, so that
// nothing is reused before the GPU reaches it. If last_ is 41, the list signals 42, and its
// allocator and snapshots are held until the timeline shows 42. A failure before or during the
// queue call discards the list and raises.
uint64_t DeviceImpl::submit(CommandList* list) {
    CommandListImpl* l = takeList(list);
    // Checked before the command buffer is ended. The list is discarded first, so after the error
    // the caller must not submit or abandon it again.
    if (l->scopes.depth() > 0) {
        discard(l);
        RHI_RULE("submit: a scope is still open (every beginScope needs its endScope); the list "
                 "was not submitted");
    }
    uint64_t value = 0;
    try {
        // The explicit test also makes a simulated loss raise, since the real queue would accept
        // the work.
        if (lost_.load())
            raise_result(lost_.load(), "vkQueueSubmit2(queue, 1, &submit, VK_NULL_HANDLE)",
                         __FILE__, __LINE__);
        l->finish();
        RHI_CHECK(vkEndCommandBuffer(l->cb));
        // Taking the value and submitting it share one lock. Otherwise two threads could both take
        // 42, or queue 43 before 42, and a timeline semaphore must be signalled with rising
        // values.
        std::lock_guard<std::mutex> g(submitLock_);
        value = last_.load() + 1;
        submitTimeline(l->cb, value);
    } catch (...) {
        // The list never runs: its tracked states go back and it returns to the pool.
        discard(l);
        throw;
    }
    l->recording = false;
    allocatorPool_.submitted(l->allocator, value);
    for (size_t id : l->snapshots) heap->releaseSnapshot(id, value);
    l->snapshots.clear();
    // The tracked states are now true on the GPU, so the means of rolling them back is dropped.
    // Discarding a list goes the other way and calls abandon.
    l->undo.clear();
    if (l->scopeSet) {
        ScopeTimerCore::Pending p;
        p.set = l->scopeSet;
        p.count = l->scopes.count();
        // The names are copied because the list goes back to the pool and may be recorded again
        // before the timestamps can be read.
        std::copy(l->scopes.names(), l->scopes.names() + p.count, p.names);
        p.fence = value;
        scopeTimer_->push(p);
        // The set now belongs to the pending timer entry. If the list kept it, the next recording
        // could write over timestamps not yet collected.
        l->scopeSet = nullptr;
    }
    {
        std::lock_guard<std::mutex> g(listLock_);
        freeLists_.push_back(l);
    }
    // Last on purpose: if a validation error raises here, the work is already queued and the list
    // is back in the pool.
    sink_.check();
    return value;
}

// Ends and queues a command buffer from beginOneTime, optionally waiting on and signalling one
// more semaphore each. It takes over the allocator index in both outcomes: success ties it to the
// fence value, failure releases it.
uint64_t DeviceImpl::submitOneTime(size_t allocator, VkCommandBuffer cb, VkSemaphore waitSem,
                                   VkSemaphore signalSem) {
    try {
        if (lost_.load())
            raise_result(lost_.load(), "vkQueueSubmit2(queue, 1, &si, VK_NULL_HANDLE)", __FILE__,
                         __LINE__);
        RHI_CHECK(vkEndCommandBuffer(cb));
        std::lock_guard<std::mutex> g(submitLock_);
        const uint64_t value = last_.load() + 1;
        auto cbi = vk_init<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
        cbi.commandBuffer = cb;
        auto waitInfo = vk_init<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
        waitInfo.semaphore = waitSem;
        waitInfo.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        VkSemaphoreSubmitInfo sig[2] = {
            vk_init<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO),
            vk_init<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO)};
        sig[0].semaphore = timeline;
        sig[0].value = value;
        sig[0].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        // No value is set for this one or for the wait, as both are meant for binary semaphores,
        // where Vulkan ignores it.
        sig[1].semaphore = signalSem;
        sig[1].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        auto si = vk_init<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
        si.commandBufferInfoCount = 1;
        si.pCommandBufferInfos = &cbi;
        si.waitSemaphoreInfoCount = waitSem ? 1 : 0;
        si.pWaitSemaphoreInfos = &waitInfo;
        // The timeline sits at index 0, so a count of 1 leaves out just the optional semaphore.
        // Both semaphore arguments may be null.
        si.signalSemaphoreInfoCount = signalSem ? 2 : 1;
        si.pSignalSemaphoreInfos = sig;
        VkResult r = vkQueueSubmit2(queue, 1, &si, VK_NULL_HANDLE);
        noteResult(r);
        RHI_CHECK(r);
        // Stored only after the queue accepted the work. On failure last_ keeps its old value, and
        // wait cannot be led to expect a signal that will not come.
        last_.store(value);
        allocatorPool_.submitted(allocator, value);
        return value;
    } catch (...) {
        allocatorPool_.release(allocator);
        throw;
    }
}

// Queues a signal with no commands. It follows the work submitted earlier, so waiting for the
// returned value waits for all of that work.
uint64_t DeviceImpl::signal() {
    std::lock_guard<std::mutex> g(submitLock_);
    const uint64_t value = last_.load() + 1;
    if (lost_.load())
        raise_result(lost_.load(), "vkQueueSubmit2(queue, 1, &signal, VK_NULL_HANDLE)", __FILE__,
                     __LINE__);
    submitTimeline(VK_NULL_HANDLE, value);
    return value;
}

// The caller must hold submitLock_ and pass last_ + 1, as submit and signal do. A null command
// buffer gives a submission that only signals.
void DeviceImpl::submitTimeline(VkCommandBuffer cb, uint64_t value) {
    auto cbi = vk_init<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
    cbi.commandBuffer = cb;
    auto ssi = vk_init<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    ssi.semaphore = timeline;
    ssi.value = value;
    ssi.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    auto si = vk_init<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    if (cb != VK_NULL_HANDLE) {
        si.commandBufferInfoCount = 1;
        si.pCommandBufferInfos = &cbi;
    }
    si.signalSemaphoreInfoCount = 1;
    si.pSignalSemaphoreInfos = &ssi;
    VkResult r = vkQueueSubmit2(queue, 1, &si, VK_NULL_HANDLE);
    noteResult(r);
    RHI_CHECK(r);
    last_.store(value);
}

// Also notes a device loss. A failed query gives 0, meaning nothing is known to be finished, so no
// resource is freed or reused on the strength of an error.
uint64_t DeviceImpl::completedValue() {
    uint64_t v = 0;
    VkResult r = vkGetSemaphoreCounterValue(device, timeline, &v);
    noteResult(r);
    return r == VK_SUCCESS ? v : 0;
}

// Blocks until the timeline reaches value and returns the milliseconds spent, or 0 if it was
// already there; wait(0) thus returns at once on a working device. Raises on device loss.
double DeviceImpl::wait(uint64_t value) {
    if (lost_.load()) raise_wait_lost(lost_.load(), __FILE__, __LINE__);
    if (completedValue() >= value) return 0;
    // A value beyond last_ has no submission behind it, and the loop below would spin forever.
    // With last_ at 7, wait(9) raises here.
    if (value > last_.load())
        RHI_RULE("wait: the fence value %llu was never signalled (the last is %llu)",
                 static_cast<unsigned long long>(value),
                 static_cast<unsigned long long>(last_.load()));
    const int64_t start = steady_ns();
    // Gives the retire queue the chance to work while the CPU would idle; the callback tells it
    // when the fence is reached and it should stop.
    retire_->drainWhileWaiting([&] { return completedValue() >= value; });
    auto wi = vk_init<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
    wi.semaphoreCount = 1;
    wi.pSemaphores = &timeline;
    wi.pValues = &value;
    for (;;) {
        // The limit is in nanoseconds, so each wait lasts at most 250 ms. A timeout is no error:
        // the counter is read again, which also notes a loss, and the wait goes on.
        VkResult r = vkWaitSemaphores(device, &wi, 250000000ull);
        noteResult(r);
        if (r == VK_SUCCESS) break;
        if (r == VK_TIMEOUT) {
            if (completedValue() >= value) break;
            continue;
        }
        if (r == VK_ERROR_DEVICE_LOST) raise_wait_lost(r, __FILE__, __LINE__);
        raise_result(r, "vkWaitSemaphores(device, &wi, 250000000ull)", __FILE__, __LINE__);
    }
    // The loss may have been noted by another thread or by completedValue while this one waited,
    // in which case success cannot be relied on.
    if (lost_.load()) raise_wait_lost(lost_.load(), __FILE__, __LINE__);
    sink_.check();
    return static_cast<double>(steady_ns() - start) / 1e6;
}

// Shares ownership of the object until the timeline passes value, so value must be that of the
// last submission using it. begin and wait are where the release happens.
void DeviceImpl::retire(std::shared_ptr<Object> object, uint64_t value) {
    retire_->retire(std::move(object), value);
}

// ---- memory and names ----

Allocation DeviceImpl::allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags want,
                                VkMemoryPropertyFlags fallback, bool deviceAddress,
                                const char* what) {
    // Returns the first memory type that the resource allows and that has all the asked flags.
    // With memoryTypeBits 0b1010 only types 1 and 3 are considered; type 1 wins if both fit. Extra
    // flags on a type do not rule it out.
    auto find = [&](VkMemoryPropertyFlags flags) -> int {
        for (uint32_t i = 0; i < memProps.memoryTypeCount; ++i)
            if ((req.memoryTypeBits & (1u << i)) &&
                (memProps.memoryTypes[i].propertyFlags & flags) == flags)
                return static_cast<int>(i);
        return -1;
    };
    int type = find(want);
    // The second choice is tried only if no type fits the first. Fallback flags of 0 accept any
    // type the resource allows.
    if (type < 0) type = find(fallback);
    if (type < 0)
        raise_result(VK_ERROR_OUT_OF_DEVICE_MEMORY, "vkGetPhysicalDeviceMemoryProperties (no type)",
                     __FILE__, __LINE__);
    auto fi = vk_init<VkMemoryAllocateFlagsInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO);
    fi.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    auto ai = vk_init<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // Memory behind a buffer whose device address is taken must be allocated with this flag, so
    // the caller says so up front.
    ai.pNext = deviceAddress ? &fi : nullptr;
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = static_cast<uint32_t>(type);
    Allocation a;
    VkResult r = vkAllocateMemory(device, &ai, nullptr, &a.memory);
    noteResult(r);
    if (r == VK_ERROR_OUT_OF_DEVICE_MEMORY || r == VK_ERROR_OUT_OF_HOST_MEMORY)
        raise_out_of_memory(r, what, req.size, __FILE__, __LINE__);
    RHI_CHECK(r);
    const VkMemoryPropertyFlags flags = memProps.memoryTypes[type].propertyFlags;
    // Taken from the type actually chosen, which may be the fallback. Readers of non-coherent
    // memory must invalidate it first, as scopeResults does.
    a.coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    if (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        // Host-visible memory is mapped once, whole, and stays mapped until freed, so users read
        // a.mapped and make no map calls of their own.
        r = vkMapMemory(device, a.memory, 0, VK_WHOLE_SIZE, 0, &a.mapped);
        if (r != VK_SUCCESS) {
            vkFreeMemory(device, a.memory, nullptr);
            raise_result(r, "vkMapMemory(device, a.memory, 0, VK_WHOLE_SIZE, 0, &a.mapped)",
                         __FILE__, __LINE__);
        }
    }
    return a;
}

void DeviceImpl::freeMemory(Allocation& a) {
    if (a.memory) vkFreeMemory(device, a.memory, nullptr);
    // Clearing the struct makes a second call do nothing. The mapping ends with vkFreeMemory, so
    // the old mapped pointer must not be used afterwards.
    a = Allocation{};
}

void DeviceImpl::setName(VkObjectType type, uint64_t handle, const char* name) {
    if (!debugUtils || !name) return;
    auto fn = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(instance, "vkSetDebugUtilsObjectNameEXT"));
    if (!fn) return;
    char cut[128];
    // Names longer than 127 characters are cut to fit the buffer with its terminator.
    std::snprintf(cut, sizeof cut, "%s", name);
    auto ni =
        vk_init<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    ni.objectType = type;
    ni.objectHandle = handle;
    ni.pObjectName = cut;
    fn(device, &ni);
}

// Records and queues the first transition of a new image and waits for it before returning. The
// calling thread therefore stalls for each texture created.
uint64_t DeviceImpl::initImage(TextureImpl& t) {
    // Held to the end, so init values are taken and submitted in order. submitLock_ is taken
    // inside it; code needing both must use the same order.
    std::lock_guard<std::mutex> g(initLock_);
    size_t which = 0;
    VkCommandBuffer cb = beginOneTime(which);
    // New images start cleared to zero (colour, or depth and stencil), in the layout of their
    // first state; block-compressed images, which cannot be cleared, start undefined.
    const FormatInfo fi = format_info(t.desc.format);
    // The state of mip 0 decides the layout for all mips, since the barrier covers the whole mip
    // range.
    const VkStateInfo s = vk_state(t.mipStates[0], fi.isDepth);
    auto b = vk_init<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t.image;
    b.subresourceRange = {t.aspect(), 0, VK_REMAINING_MIP_LEVELS, 0, 1};
    auto dep = vk_init<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dep.imageMemoryBarrierCount = 1;
    dep.pImageMemoryBarriers = &b;
    // UNDEFINED as the old layout tells the driver there is nothing to preserve, which holds for a
    // new image.
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!fi.compressed) {
        b.dstStageMask = VK_PIPELINE_STAGE_2_CLEAR_BIT;
        b.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        vkCmdPipelineBarrier2(cb, &dep);
        if (fi.isDepth) {
            const VkClearDepthStencilValue zero{0, 0};
            vkCmdClearDepthStencilImage(cb, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1,
                                        &b.subresourceRange);
        } else {
            const VkClearColorValue zero{};
            vkCmdClearColorImage(cb, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1,
                                 &b.subresourceRange);
        }
        // After the clear the same barrier struct is reused, now waiting for the clear's writes. A
        // compressed image skips this block and goes from UNDEFINED to its first state in one
        // barrier.
        b.srcStageMask = VK_PIPELINE_STAGE_2_CLEAR_BIT;
        b.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    }
    b.dstStageMask = s.stages;
    b.dstAccessMask = s.access;
    b.newLayout = static_cast<VkImageLayout>(s.layout);
    vkCmdPipelineBarrier2(cb, &dep);
    try {
        RHI_CHECK(vkEndCommandBuffer(cb));
        const uint64_t value = ++initLast_;
        auto cbi = vk_init<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
        cbi.commandBuffer = cb;
        auto ssi = vk_init<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
        ssi.semaphore = initTimeline;
        ssi.value = value;
        ssi.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        auto si = vk_init<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
        si.commandBufferInfoCount = 1;
        si.pCommandBufferInfos = &cbi;
        si.signalSemaphoreInfoCount = 1;
        si.pSignalSemaphoreInfos = &ssi;
        {
            // Separate from initLock_ because the queue is shared with submit, submitOneTime and
            // signal.
            std::lock_guard<std::mutex> s2(submitLock_);
            VkResult r = vkQueueSubmit2(queue, 1, &si, VK_NULL_HANDLE);
            noteResult(r);
            RHI_CHECK(r);
        }
        // Wait at once: the command buffer goes back to the pool and the image may be destroyed
        // at any time after this.
        auto wi = vk_init<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
        wi.semaphoreCount = 1;
        wi.pSemaphores = &initTimeline;
        wi.pValues = &value;
        VkResult r = vkWaitSemaphores(device, &wi, UINT64_MAX);
        noteResult(r);
        RHI_CHECK(r);
        // The wait has finished, so the allocator can be reused at once and needs no fence value.
        allocatorPool_.release(which);
        return value;
    } catch (...) {
        allocatorPool_.release(which);
        throw;
    }
}

// ---- scopes ----

ScopeSet* DeviceImpl::makeScopeSet() {
    auto set = std::make_unique<ScopeSet>();
    auto qi = vk_init<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
    qi.queryType = VK_QUERY_TYPE_TIMESTAMP;
    // Two queries per scope, for its begin and its end. At 8 bytes per timestamp that is 16 bytes
    // a scope, which sets the readback size below.
    qi.queryCount = 2 * kMaxScopesPerList;
    RHI_CHECK(vkCreateQueryPool(device, &qi, nullptr, &set->pool));
    BufferDesc d;
    d.size = 16 * kMaxScopesPerList;
    d.memory = Memory::Readback;
    d.name = "scope timestamps";
    try {
        set->readback = std::make_shared<BufferImpl>(*this, d);
    } catch (...) {
        // The set is not in scopeSets_ yet, and dropping the unique_ptr would not destroy the
        // Vulkan pool.
        vkDestroyQueryPool(device, set->pool, nullptr);
        throw;
    }
    std::lock_guard<std::mutex> g(scopeSetsLock_);
    scopeSets_.push_back(std::move(set));
    return scopeSets_.back().get();
}

// Appends nothing by itself: it gives the timer the completed value, to compare with the fences
// stored by submit, and two callbacks, one to read a set's timestamps and one to relate the
// clocks.
void DeviceImpl::scopeResults(std::vector<ScopeResult>& out) {
    auto read = [&](ScopeTimerCore::Set s, uint32_t) -> const uint64_t* {
        auto* set = static_cast<ScopeSet*>(s);
        if (!set->readback->mem.coherent) {
            auto range = vk_init<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
            range.memory = set->readback->mem.memory;
            range.size = VK_WHOLE_SIZE;
            // Without this, the CPU could read stale cached values in non-coherent memory instead
            // of what the GPU wrote.
            RHI_CHECK(vkInvalidateMappedMemoryRanges(device, 1, &range));
        }
        return static_cast<const uint64_t*>(set->readback->mapped);
    };
    // The device clock and the monotonic clock (the steady clock) read together.
    auto calibrate = [&]() -> std::optional<ClockCalibration> {
        // An empty result means the clocks cannot be related, whether through lack of support, a
        // missing function or a failed call. None of these is raised as an error.
        if (!calibrated) return std::nullopt;
        auto get = reinterpret_cast<PFN_vkGetCalibratedTimestampsEXT>(
            vkGetDeviceProcAddr(device, "vkGetCalibratedTimestampsEXT"));
        if (!get) return std::nullopt;
        VkCalibratedTimestampInfoEXT infos[2] = {
            vk_init<VkCalibratedTimestampInfoEXT>(VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT),
            vk_init<VkCalibratedTimestampInfoEXT>(VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT)};
        infos[0].timeDomain = VK_TIME_DOMAIN_DEVICE_EXT;
        infos[1].timeDomain = VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT;
        uint64_t values[2] = {}, deviation = 0;
        if (get(device, 2, infos, values, &deviation) != VK_SUCCESS) return std::nullopt;
        // values follows the order of infos: first the device clock in ticks, then the monotonic
        // clock in nanoseconds. The reported deviation between the two readings is not passed on.
        return ClockCalibration{values[0], static_cast<int64_t>(values[1])};
    };
    scopeTimer_->collect(completedValue(), out, read, calibrate);
}

} // namespace ostrel::rhi::vulkan
