/*
 * Declares the engine that keeps one network loaded behind the OpenVINO C interface and runs it
 * through two callbacks. A caller loads it with the runtime folder, the model's two files and a
 * thread count, then passes a Fill that writes both inputs and a Read that gets both outputs as
 * const pointers. Loading and running report failure through their bool result and the error
 * string. The geometry, the port indices and the input memory all belong to the model loaded at
 * the time.
 */
#pragma once

#include "stem-separation/OpenVinoC.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace StemSeparation
{
// The network's ports as the model describes them.
struct ModelGeometry
{
    int segmentLength = 0;
    int channels = 0;
    int frequencyBins = 0;
    int spectralFrames = 0;
    int sources = 0;
    juce::String specInputName, waveInputName, specOutputName, waveOutputName;
    // Index 0 is a real port, so -1 marks a port that has not been assigned yet.
    int specInputIndex = -1, waveInputIndex = -1, specOutputIndex = -1, waveOutputIndex = -1;
};

// Everything that belongs to the inference runtime: its library (loaded at run time from the
// stem program's folder), the model compiled for the CPU at 32-bit float, one inference request
// and the two input tensors over the engine's own memory. One engine per process; loads and
// inferences run one at a time.
class StemInferenceEngine
{
public:
    using Fill = std::function<void (float* spectral, float* waveform)>;
    using Read = std::function<void (const float* spectral, const float* waveform)>;

    StemInferenceEngine() = default;
    ~StemInferenceEngine();

    // The handles below are raw pointers, so a copy would lead to the same runtime objects being
    // freed twice.
    StemInferenceEngine (const StemInferenceEngine&) = delete;
    StemInferenceEngine& operator= (const StemInferenceEngine&) = delete;

    // Each holder shares ownership, so the engine lives at least as long as the last pointer to
    // it.
    static std::shared_ptr<StemInferenceEngine> getSharedEngine();

    bool loadEngine (const juce::File& runtimeDir, const juce::File& modelXml, const juce::File& modelBin, int threads,
                     juce::String& error);
    bool runInference (const Fill& fill, const Read& read, juce::String& error);
    void unloadEngine();

    juce::String describeModelGeometry() const;
    // Returns a reference to the engine's own member without taking the mutex, so don't keep or
    // read it across a load or unload on another thread.
    const ModelGeometry& getGeometry() const noexcept { return geometry; }
    const juce::String& getRuntimeVersion() const noexcept { return runtimeVersion; }
    bool isLoaded() const noexcept { return loaded; }

private:
    struct PortInfo
    {
        juce::String name;
        std::vector<std::int64_t> dims;
        ov_element_type_e type = UNDEFINED;
    };

    bool loadRuntimeLibrary (const juce::File& runtimeDir, juce::String& error);
    bool loadLocked (const juce::File& modelXml, const juce::File& modelBin, int threads, juce::String& error);
    bool readPort (size_t index, bool input, PortInfo& port) const;
    bool checkFullShapes (const PortInfo& specOut, const PortInfo& waveOut, juce::String& error) const;
    juce::String takeLastErrorMessage() const;
    bool createInputTensor (std::vector<float>& memory, const std::vector<std::int64_t>& dims, ov_tensor_t*& tensor) const;
    void unloadLocked();

    // Entry points of the runtime, null until they are resolved. They point into the loaded
    // library and must not be called once it is closed.
    struct Functions
    {
        ov_get_openvino_version_fn getOpenvinoVersion = nullptr;
        ov_version_free_fn versionFree = nullptr;
        ov_core_create_fn coreCreate = nullptr;
        ov_core_free_fn coreFree = nullptr;
        ov_core_read_model_fn coreReadModel = nullptr;
        ov_model_free_fn modelFree = nullptr;
        ov_model_inputs_size_fn modelInputsSize = nullptr;
        ov_model_outputs_size_fn modelOutputsSize = nullptr;
        ov_model_const_input_by_index_fn modelConstInputByIndex = nullptr;
        ov_model_const_output_by_index_fn modelConstOutputByIndex = nullptr;
        ov_port_get_any_name_fn portGetAnyName = nullptr;
        ov_output_const_port_free_fn outputConstPortFree = nullptr;
        ov_const_port_get_shape_fn constPortGetShape = nullptr;
        ov_port_get_element_type_fn portGetElementType = nullptr;
        ov_shape_create_fn shapeCreate = nullptr;
        ov_shape_free_fn shapeFree = nullptr;
        ov_core_compile_model_fn coreCompileModel = nullptr;
        ov_compiled_model_get_property_fn compiledModelGetProperty = nullptr;
        ov_compiled_model_free_fn compiledModelFree = nullptr;
        ov_compiled_model_create_infer_request_fn compiledModelCreateInferRequest = nullptr;
        ov_infer_request_free_fn inferRequestFree = nullptr;
        ov_tensor_create_from_host_ptr_fn tensorCreateFromHostPtr = nullptr;
        ov_tensor_free_fn tensorFree = nullptr;
        ov_tensor_data_fn tensorData = nullptr;
        ov_infer_request_set_input_tensor_by_index_fn inferRequestSetInputTensorByIndex = nullptr;
        ov_infer_request_get_output_tensor_by_index_fn inferRequestGetOutputTensorByIndex = nullptr;
        ov_infer_request_infer_fn inferRequestInfer = nullptr;
        ov_get_last_err_msg_fn getLastErrMsg = nullptr;
        ov_free_fn free = nullptr;
    };

    Functions ov;
    void* library = nullptr;
    // Not recursive: code that holds it, including a Fill or Read called under it, must not enter
    // a method that locks it again.
    std::mutex mutex;
    // None of these handles frees itself. Each needs its matching free function from the table,
    // called while the library is still open.
    ov_core_t* core = nullptr;
    ov_model_t* model = nullptr;
    ov_compiled_model_t* compiledModel = nullptr;
    ov_infer_request_t* inferRequest = nullptr;
    ov_tensor_t* specTensor = nullptr;
    ov_tensor_t* waveTensor = nullptr;
    // The tensors are made over this memory and do not copy it, so neither vector may be resized
    // or released while its tensor exists.
    std::vector<float> specInput;
    std::vector<float> waveInput;
    ModelGeometry geometry;
    juce::String runtimeVersion;
    bool loaded = false;
};
} // namespace StemSeparation
