/*
 * Loads the OpenVINO C library at run time, compiles the model on the CPU and runs it one segment
 * at a time. loadEngine must succeed before runInference; it resolves the functions, checks the
 * version and has loadLocked build core, model, compiled model, request and input tensors in that
 * order, and unloadLocked frees them in reverse. One mutex guards load, inference and unload, so
 * calls from several threads queue up. The input tensors are bound once to two member vectors,
 * which the fill callback overwrites for each run.
 */
#include "stem-separation/StemInferenceEngine.h"

#include <dlfcn.h>

namespace StemSeparation
{
namespace
{
constexpr const char* runtimeLibraryName = "libopenvino_c.so";
// Only has to occur somewhere in the runtime's build number.
constexpr const char* requiredVersion = "2024.6";
constexpr const char* precision = "f32";
constexpr const char* device = "CPU";
// The separation code lays out its buffers with the same fixed numbers, so a model with other
// values is refused at load time.
constexpr int requiredChannels = 2;
constexpr int requiredSources = 4;
constexpr int requiredBins = 2048;

int framesFor (int segmentLength)
{
    // Rounds up, 2500 samples giving 3 frames, and has to match SpectrogramTransform::framesFor,
    // which decides how many frames forward really writes.
    return (segmentLength + 1023) / 1024;
}

// Refuses negative values and those too large for int, leaving out unchanged. Zero passes and is
// left to the geometry check.
bool toDimension (std::int64_t value, int& out)
{
    if (value < 0 || value > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int> (value);
    return true;
}

juce::String describeDims (const std::vector<std::int64_t>& dims)
{
    juce::StringArray parts;
    for (const auto d : dims)
        parts.add (juce::String (d));
    return "[" + parts.joinIntoString (", ") + "]";
}
} // namespace

// Runs while the input vectors still exist, so the tensors that point into them are freed first.
StemInferenceEngine::~StemInferenceEngine()
{
    unloadEngine();
}

// The static weak pointer does not keep the engine alive: it goes with its last user, and the next
// call then makes a new one. The lock makes sure that two first callers get the same engine.
std::shared_ptr<StemInferenceEngine> StemInferenceEngine::getSharedEngine()
{
    static juce::SpinLock lock;
    static std::weak_ptr<StemInferenceEngine> shared;

    const juce::SpinLock::ScopedLockType hold (lock);
    if (auto engine = shared.lock())
        return engine;
    auto engine = std::make_shared<StemInferenceEngine>();
    shared = engine;
    return engine;
}

// Expects the mutex to be held. Once library is set this returns at once, even for another folder,
// because unloading the engine keeps the library.
bool StemInferenceEngine::loadRuntimeLibrary (const juce::File& runtimeDir, juce::String& error)
{
    if (library != nullptr)
        return true;

    const auto path = runtimeDir.getChildFile (runtimeLibraryName);
    if (! path.existsAsFile())
    {
        error = "OpenVINO runtime library not found at " + path.getFullPathName();
        return false;
    }

    // RTLD_NOW makes missing dependencies fail here instead of in a later call; RTLD_LOCAL keeps
    // the library's symbols from being used by libraries loaded after it.
    void* handle = ::dlopen (path.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror clears its message when read, so it is called once and the pointer kept.
        const char* reason = ::dlerror();
        error = "dlopen failed for " + path.getFullPathName() + " (" + juce::String (reason != nullptr ? reason : "unknown reason") + ")";
        return false;
    }

    // Filled locally and copied to ov only when complete, so ov never holds half a table.
    Functions table;
    // Pairs each exported name with its slot. The casts drop the function types, so the compiler
    // cannot notice a name paired with the wrong slot.
    const std::pair<const char*, void**> symbols[] = {
        { "ov_get_openvino_version", reinterpret_cast<void**> (&table.getOpenvinoVersion) },
        { "ov_version_free", reinterpret_cast<void**> (&table.versionFree) },
        { "ov_core_create", reinterpret_cast<void**> (&table.coreCreate) },
        { "ov_core_free", reinterpret_cast<void**> (&table.coreFree) },
        { "ov_core_read_model", reinterpret_cast<void**> (&table.coreReadModel) },
        { "ov_model_free", reinterpret_cast<void**> (&table.modelFree) },
        { "ov_model_inputs_size", reinterpret_cast<void**> (&table.modelInputsSize) },
        { "ov_model_outputs_size", reinterpret_cast<void**> (&table.modelOutputsSize) },
        { "ov_model_const_input_by_index", reinterpret_cast<void**> (&table.modelConstInputByIndex) },
        { "ov_model_const_output_by_index", reinterpret_cast<void**> (&table.modelConstOutputByIndex) },
        { "ov_port_get_any_name", reinterpret_cast<void**> (&table.portGetAnyName) },
        { "ov_output_const_port_free", reinterpret_cast<void**> (&table.outputConstPortFree) },
        { "ov_const_port_get_shape", reinterpret_cast<void**> (&table.constPortGetShape) },
        { "ov_port_get_element_type", reinterpret_cast<void**> (&table.portGetElementType) },
        { "ov_shape_create", reinterpret_cast<void**> (&table.shapeCreate) },
        { "ov_shape_free", reinterpret_cast<void**> (&table.shapeFree) },
        { "ov_core_compile_model", reinterpret_cast<void**> (&table.coreCompileModel) },
        { "ov_compiled_model_get_property", reinterpret_cast<void**> (&table.compiledModelGetProperty) },
        { "ov_compiled_model_free", reinterpret_cast<void**> (&table.compiledModelFree) },
        { "ov_compiled_model_create_infer_request", reinterpret_cast<void**> (&table.compiledModelCreateInferRequest) },
        { "ov_infer_request_free", reinterpret_cast<void**> (&table.inferRequestFree) },
        { "ov_tensor_create_from_host_ptr", reinterpret_cast<void**> (&table.tensorCreateFromHostPtr) },
        { "ov_tensor_free", reinterpret_cast<void**> (&table.tensorFree) },
        { "ov_tensor_data", reinterpret_cast<void**> (&table.tensorData) },
        { "ov_infer_request_set_input_tensor_by_index", reinterpret_cast<void**> (&table.inferRequestSetInputTensorByIndex) },
        { "ov_infer_request_get_output_tensor_by_index", reinterpret_cast<void**> (&table.inferRequestGetOutputTensorByIndex) },
        { "ov_infer_request_infer", reinterpret_cast<void**> (&table.inferRequestInfer) },
        { "ov_get_last_err_msg", reinterpret_cast<void**> (&table.getLastErrMsg) },
        { "ov_free", reinterpret_cast<void**> (&table.free) },
    };
    // Adding or removing a function means changing this number as well.
    static_assert (sizeof (symbols) / sizeof (symbols[0]) == 29);

    for (const auto& [name, slot] : symbols)
    {
        *slot = ::dlsym (handle, name);
        if (*slot == nullptr)
        {
            error = "OpenVINO symbol " + juce::String (name) + " missing from " + path.getFullPathName();
            return false;   // the library stays loaded; a later load tries again
        }
    }

    ov = table;
    library = handle;
    return true;
}

// An engine that is already loaded stays as it is: other model paths or another thread count have
// no effect until it is unloaded.
bool StemInferenceEngine::loadEngine (const juce::File& runtimeDir, const juce::File& modelXml,
                                      const juce::File& modelBin, int threads, juce::String& error)
{
    const std::lock_guard<std::mutex> hold (mutex);
    if (loaded)
        return true;
    if (! loadRuntimeLibrary (runtimeDir, error))
        return false;

    // The version is tested before anything else is asked of the runtime, because the declared
    // signatures are only expected to fit that release.
    ov_version_t version {};
    if (ov.getOpenvinoVersion (&version) == 0)
    {
        // The text is copied before versionFree releases it. The word unknown cannot pass the
        // version test below.
        runtimeVersion = version.buildNumber != nullptr ? juce::String (version.buildNumber) : juce::String ("unknown");
        ov.versionFree (&version);
    }
    if (! runtimeVersion.contains (requiredVersion))
    {
        error = "unexpected OpenVINO runtime version: " + runtimeVersion;
        return false;
    }

    if (! modelXml.existsAsFile() || ! modelBin.existsAsFile())
    {
        error = "Demucs model files missing at " + modelXml.getFullPathName();
        return false;
    }

    // A load can fail with some objects already made. Freeing them at once lets the next attempt
    // start from null handles.
    if (! loadLocked (modelXml, modelBin, threads, error))
    {
        unloadLocked();
        return false;
    }
    loaded = true;
    return true;
}

// Expects the mutex to be held and the function table to be filled. On failure it returns with
// whatever it has made so far; loadEngine cleans up.
bool StemInferenceEngine::loadLocked (const juce::File& modelXml, const juce::File& modelBin, int threads,
                                      juce::String& error)
{
    if (ov.coreCreate (&core) != 0 || core == nullptr)
    {
        error = "ov_core_create failed";
        return false;
    }

    if (ov.coreReadModel (core, modelXml.getFullPathName().toRawUTF8(), modelBin.getFullPathName().toRawUTF8(), &model) != 0
        || model == nullptr)
    {
        error = "ov_core_read_model failed for " + modelXml.getFullPathName();
        return false;
    }

    size_t inputs = 0, outputs = 0;
    const bool counted = ov.modelInputsSize (model, &inputs) == 0 && ov.modelOutputsSize (model, &outputs) == 0;
    if (! counted || inputs != 2 || outputs != 2)
    {
        error = "unexpected model port counts: " + juce::String (inputs) + " inputs, " + juce::String (outputs) + " outputs";
        return false;
    }

    // Clears what an earlier attempt found. The tests for an index below 0 further down rely on
    // this reset.
    geometry = {};
    PortInfo specIn, waveIn, specOut, waveOut;
    for (size_t index = 0; index < 2; ++index)
    {
        PortInfo port;
        if (! readPort (index, true, port) || port.type != F32)
        {
            error = "failed to read input port " + juce::String (index) + " or it is not f32";
            return false;
        }
        bool dimsOk = true;
        // Ports are told apart by rank, not by name or position: rank 4 is the spectrogram (batch,
        // planes, bins, frames), rank 3 the waveform (batch, channels, samples).
        if (port.dims.size() == 4)
        {
            geometry.specInputIndex = static_cast<int> (index);
            geometry.specInputName = port.name;
            dimsOk = toDimension (port.dims[2], geometry.frequencyBins) && toDimension (port.dims[3], geometry.spectralFrames);
            specIn = port;
        }
        else if (port.dims.size() == 3)
        {
            geometry.waveInputIndex = static_cast<int> (index);
            geometry.waveInputName = port.name;
            dimsOk = toDimension (port.dims[1], geometry.channels) && toDimension (port.dims[2], geometry.segmentLength);
            waveIn = port;
        }
        if (! dimsOk)
        {
            error = "failed to read input port " + juce::String (index) + " or it is not f32";
            return false;
        }
    }
    // With exactly two inputs, both indices are set only if there is one of each rank; two of the
    // same rank, or any other rank, end here.
    if (geometry.specInputIndex < 0 || geometry.waveInputIndex < 0)
    {
        error = "could not identify the spectral and waveform inputs by rank";
        return false;
    }

    // Comes after the inputs because the number of sources is worked out from the channel count
    // found there.
    for (size_t index = 0; index < 2; ++index)
    {
        PortInfo port;
        if (! readPort (index, false, port) || port.type != F32)
        {
            error = "failed to read output port " + juce::String (index) + " or it is not f32";
            return false;
        }
        if (port.dims.size() == 4)
        {
            geometry.specOutputIndex = static_cast<int> (index);
            geometry.specOutputName = port.name;
            specOut = port;
        }
        else if (port.dims.size() == 3)
        {
            geometry.waveOutputIndex = static_cast<int> (index);
            geometry.waveOutputName = port.name;
            int perChannel = 0;
            // If the conversion fails, perChannel stays 0, which gives 0 sources and fails the
            // geometry check.
            toDimension (port.dims[1], perChannel);
            // 8 waveform rows over 2 channels make 4 sources. The guard avoids dividing by 0 when
            // the input declares no channels. A remainder is lost here, 9 rows also giving 4, but
            // checkFullShapes compares the exact number.
            geometry.sources = perChannel / (geometry.channels < 2 ? 1 : geometry.channels);
            waveOut = port;
        }
    }
    if (geometry.specOutputIndex < 0 || geometry.waveOutputIndex < 0)
    {
        error = "could not identify the spectral and waveform outputs by rank";
        return false;
    }

    // The dims can be indexed without a size test, since specIn and waveIn were filled only for
    // ranks 4 and 3.
    const int frames = framesFor (geometry.segmentLength);
    if (geometry.channels != requiredChannels || geometry.sources != requiredSources
        || geometry.frequencyBins != requiredBins || geometry.spectralFrames != frames || geometry.segmentLength < 1
        || specIn.dims[0] != 1 || specIn.dims[1] != 2 * geometry.channels || waveIn.dims[0] != 1)
    {
        error = "model geometry mismatch: " + describeModelGeometry();
        return false;
    }
    // Every value the separation reads from an output lies inside the shape the port declares.
    if (! checkFullShapes (specOut, waveOut, error))
        return false;

    // A thread count of 0 or less becomes 1. The string is a named variable because the call below
    // uses a pointer into it.
    const auto threadText = juce::String (juce::jmax (threads, 1));
    // The 4 counts the strings that follow, two keys with their values. If this fails, the model
    // is compiled again without the thread setting, leaving the number of threads to the runtime.
    if (ov.coreCompileModel (core, model, device, 4, &compiledModel, "INFERENCE_NUM_THREADS", threadText.toRawUTF8(),
                             "INFERENCE_PRECISION_HINT", precision) != 0
        || compiledModel == nullptr)
    {
        // Fetched before the second attempt, which may replace the runtime's last message; the
        // final error shows both.
        const auto first = takeLastErrorMessage();
        compiledModel = nullptr;
        if (ov.coreCompileModel (core, model, device, 2, &compiledModel, "INFERENCE_PRECISION_HINT", precision) != 0
            || compiledModel == nullptr)
        {
            compiledModel = nullptr;
            error = "ov_core_compile_model failed for CPU at " + juce::String (precision) + ": " + first + " / "
                    + takeLastErrorMessage();
            return false;
        }
    }

    // The precision is requested only as a hint, so the compiled model is asked what it uses, and
    // anything but f32 ends the load.
    char* readBack = nullptr;
    if (ov.compiledModelGetProperty (compiledModel, "INFERENCE_PRECISION_HINT", &readBack) != 0 || readBack == nullptr)
    {
        error = "OpenVINO compiled the model at an unreadable precision (" + takeLastErrorMessage() + "), expected "
                + juce::String (precision);
        return false;
    }
    const juce::String compiledPrecision (readBack);
    ov.free (readBack);
    if (compiledPrecision != precision)
    {
        error = "OpenVINO compiled the model at " + compiledPrecision + ", expected " + juce::String (precision);
        return false;
    }

    if (ov.compiledModelCreateInferRequest (compiledModel, &inferRequest) != 0 || inferRequest == nullptr)
    {
        inferRequest = nullptr;
        error = "ov_compiled_model_create_infer_request failed";
        return false;
    }

    const auto bins = static_cast<std::int64_t> (geometry.frequencyBins);
    // The vectors get their full size before the tensors are made, because a tensor keeps the raw
    // address. Resizing one while its tensor lives would leave the runtime with a dangling
    // pointer.
    specInput.assign (static_cast<size_t> (geometry.channels * 2 * geometry.frequencyBins * geometry.spectralFrames), 0.0f);
    waveInput.assign (static_cast<size_t> (geometry.channels) * static_cast<size_t> (geometry.segmentLength), 0.0f);
    // Shapes follow the ports, with 2 * channels planes for real and imaginary parts. Binding is
    // by the index found above, since the model may list its inputs in either order.
    if (! createInputTensor (specInput, { 1, 2 * geometry.channels, bins, geometry.spectralFrames }, specTensor)
        || ! createInputTensor (waveInput, { 1, geometry.channels, geometry.segmentLength }, waveTensor)
        || ov.inferRequestSetInputTensorByIndex (inferRequest, static_cast<size_t> (geometry.specInputIndex), specTensor) != 0
        || ov.inferRequestSetInputTensorByIndex (inferRequest, static_cast<size_t> (geometry.waveInputIndex), waveTensor) != 0)
    {
        error = "failed to create or bind the input tensors";
        return false;
    }
    return true;
}

// Compares whole shapes, as separateModelMix reads the outputs through plain pointers. With 4
// sources and 2 channels the spectral output must have 16 planes and the waveform output 8 rows.
bool StemInferenceEngine::checkFullShapes (const PortInfo& specOut, const PortInfo& waveOut, juce::String& error) const
{
    const std::vector<std::int64_t> expectedSpec { 1, geometry.sources * 2 * geometry.channels, geometry.frequencyBins,
                                                   geometry.spectralFrames };
    const std::vector<std::int64_t> expectedWave { 1, geometry.sources * geometry.channels, geometry.segmentLength };
    if (specOut.dims == expectedSpec && waveOut.dims == expectedWave)
        return true;

    error = "model geometry mismatch: " + describeModelGeometry() + " (output shapes " + describeDims (specOut.dims)
            + " and " + describeDims (waveOut.dims) + ", expected " + describeDims (expectedSpec) + " and "
            + describeDims (expectedWave) + ")";
    return false;
}

// Wraps memory without copying it, so the vector must outlive the tensor and hold as many floats
// as dims multiply to. On failure tensor is null.
bool StemInferenceEngine::createInputTensor (std::vector<float>& memory, const std::vector<std::int64_t>& dims,
                                             ov_tensor_t*& tensor) const
{
    ov_shape_t shape {};
    if (ov.shapeCreate (static_cast<std::int64_t> (dims.size()), dims.data(), &shape) != 0)
        return false;
    const bool made = ov.tensorCreateFromHostPtr (F32, shape, memory.data(), &tensor) == 0 && tensor != nullptr;
    // The shape is needed only for the creation call and is freed whether or not that worked.
    ov.shapeFree (&shape);
    if (! made)
        tensor = nullptr;
    return made;
}

// Returns false only when the port or its shape cannot be read. A missing name or type leaves the
// field at its default, and the caller's test for F32 then decides about the type.
bool StemInferenceEngine::readPort (size_t index, bool input, PortInfo& port) const
{
    ov_output_const_port_t* handle = nullptr;
    const auto status = input ? ov.modelConstInputByIndex (model, index, &handle) : ov.modelConstOutputByIndex (model, index, &handle);
    if (status != 0 || handle == nullptr)
        return false;

    char* name = nullptr;
    if (ov.portGetAnyName (handle, &name) == 0 && name != nullptr)
    {
        port.name = juce::String (name);
        ov.free (name);
    }

    bool haveShape = false;
    ov_shape_t shape {};
    if (ov.constPortGetShape (handle, &shape) == 0)
    {
        // Rank 0 is accepted without a dims pointer and gives an empty list, which the callers
        // match to neither role.
        haveShape = shape.rank >= 0 && (shape.rank == 0 || shape.dims != nullptr);
        if (haveShape)
            port.dims.assign (shape.dims, shape.dims + shape.rank);
        ov.shapeFree (&shape);
    }

    ov_element_type_e type = UNDEFINED;
    if (ov.portGetElementType (handle, &type) == 0)
        port.type = type;

    // The handle is released on each path after it was obtained, also when the shape could not be
    // read.
    ov.outputConstPortFree (handle);
    return haveShape;
}

// Copies the message and gives the original back to the runtime. It always returns some text, so
// error strings never end in an empty pair of brackets.
juce::String StemInferenceEngine::takeLastErrorMessage() const
{
    char* message = ov.getLastErrMsg();
    if (message == nullptr)
        return "no OpenVINO message";
    juce::String text (message);
    ov.free (message);
    return text.isEmpty() ? juce::String ("no OpenVINO message") : text;
}

// Holds the mutex from fill to the end of read, because all callers share the request and its
// input memory. Neither callback may call loadEngine, runInference or unloadEngine, as the mutex
// is not recursive.
bool StemInferenceEngine::runInference (const Fill& fill, const Read& read, juce::String& error)
{
    const std::lock_guard<std::mutex> hold (mutex);
    if (! loaded)
    {
        error = "inference engine not loaded";
        return false;
    }

    // The tensors already point at these vectors, so nothing is copied afterwards. The values of
    // the previous run are still in them, and fill has to write every element.
    fill (specInput.data(), waveInput.data());
    if (ov.inferRequestInfer (inferRequest) != 0)
    {
        error = "ov_infer_request_infer failed";
        return false;
    }

    ov_tensor_t* specOut = nullptr;
    ov_tensor_t* waveOut = nullptr;
    void* specData = nullptr;
    void* waveData = nullptr;
    // Each step sets its pointer back to null on failure, so the code below can test pointers
    // alone and still free a tensor whose partner failed.
    if (ov.inferRequestGetOutputTensorByIndex (inferRequest, static_cast<size_t> (geometry.specOutputIndex), &specOut) != 0)
        specOut = nullptr;
    if (ov.inferRequestGetOutputTensorByIndex (inferRequest, static_cast<size_t> (geometry.waveOutputIndex), &waveOut) != 0)
        waveOut = nullptr;
    if (specOut != nullptr && ov.tensorData (specOut, &specData) != 0)
        specData = nullptr;
    if (waveOut != nullptr && ov.tensorData (waveOut, &waveData) != 0)
        waveData = nullptr;

    const bool complete = specData != nullptr && waveData != nullptr;
    // read gets the runtime's own memory. The pointers are good only during the callback, as the
    // tensors are freed right after it, so read must copy what it wants to keep.
    if (complete)
        read (static_cast<const float*> (specData), static_cast<const float*> (waveData));

    if (specOut != nullptr)
        ov.tensorFree (specOut);
    if (waveOut != nullptr)
        ov.tensorFree (waveOut);

    if (! complete)
    {
        error = "failed to read the output tensors";
        return false;
    }
    return true;
}

void StemInferenceEngine::unloadEngine()
{
    const std::lock_guard<std::mutex> hold (mutex);
    unloadLocked();
}

// Expects the mutex to be held. Works on a half-finished load too, since each handle is tested,
// and a second call finds only nulls.
void StemInferenceEngine::unloadLocked()
{
    // Without the library no object can have been made, and the function table that would free it
    // is empty.
    if (library == nullptr)
        return;
    // Users go before what they use: tensors, request, compiled model, model, core. std::exchange
    // clears the member so that no freed handle stays behind. The library and the table are kept
    // for the next load.
    if (specTensor != nullptr)
        ov.tensorFree (std::exchange (specTensor, nullptr));
    if (waveTensor != nullptr)
        ov.tensorFree (std::exchange (waveTensor, nullptr));
    if (inferRequest != nullptr)
        ov.inferRequestFree (std::exchange (inferRequest, nullptr));
    if (compiledModel != nullptr)
        ov.compiledModelFree (std::exchange (compiledModel, nullptr));
    if (model != nullptr)
        ov.modelFree (std::exchange (model, nullptr));
    if (core != nullptr)
        ov.coreFree (std::exchange (core, nullptr));
    loaded = false;
}

// Used in error texts, so it must also cope with geometry that failed the checks; it only prints
// the fields as they are.
juce::String StemInferenceEngine::describeModelGeometry() const
{
    return "inputs [" + geometry.specInputName + " spec " + juce::String (2 * geometry.channels) + "x"
           + juce::String (geometry.frequencyBins) + "x" + juce::String (geometry.spectralFrames) + ", "
           + geometry.waveInputName + " wave " + juce::String (geometry.channels) + "x"
           + juce::String (geometry.segmentLength) + "] outputs [" + geometry.specOutputName + ", "
           + geometry.waveOutputName + "] sources " + juce::String (geometry.sources);
}
} // namespace StemSeparation
