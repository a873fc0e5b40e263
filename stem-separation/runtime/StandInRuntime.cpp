// Our own library behind the inference runtime's C interface, loaded by the stem program in the
// runtime's place. Its model file is a small description (segment length, port layout and a
// mode) rather than a network. Modes: "classical" separates with ClassicalSeparator; "oracle"
// gives source k the input waveform times 0.1 (k + 1); "identity" gives source 0 the spectral
// input; "fail-infer", "crash" and "hang" fail, end or stall the first inference. Further
// attributes bend the ports, the precision and the compilation so every check of the binding
// can be met.

#include "stem-separation/OpenVinoC.h"
#include "stem-separation/SpectrogramTransform.h"
#include "stem-separation/runtime/ClassicalSeparator.h"

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Implements a runtime's C entry points on plain heap structs, with a text description deciding
// the shapes and behaviour. Reading a model parses that text into a ModelDescription, which is
// copied by value into the compiled model and then the request, so each handle works after the one
// before it is freed. Port lists are not stored but derived from the description on request.
// Inference reads the caller's memory through the bound input pointers and writes to buffers the
// request owns, which output tensors merely point into. Both inputs must therefore be bound, and
// their memory still be alive, when inference runs.
#define KORVO_EXPORT extern "C" __attribute__ ((visibility ("default")))

#ifndef KORVO_STAND_IN_VERSION
 // A build that defines this beforehand makes the library report another version.
 #define KORVO_STAND_IN_VERSION "2024.6.0-korvo-stand-in"
#endif

namespace
{
constexpr ov_status_e ok = 0;
constexpr ov_status_e failed = -1;

// Per thread, so a message has to be fetched on the thread whose call failed. Successful calls do
// not clear it, which makes it meaningful only straight after a failed status.
thread_local std::string lastError;

ov_status_e fail (const std::string& text)
{
    lastError = text;
    return failed;
}

// Allocates with malloc because the strings are released with std::free, in ov_free and
// ov_version_free; new[] would not match. The extra byte carries the terminator.
char* copyText (const std::string& text)
{
    auto* copy = static_cast<char*> (std::malloc (text.size() + 1));
    std::memcpy (copy, text.c_str(), text.size() + 1);
    return copy;
}

// The defaults already form a complete model, so a description file needs to name only what
// differs.
struct ModelDescription
{
    int segmentLength = 343980;
    int waveChannels = 2;
    int bins = 2048;
    int sources = 4;
    int inputs = 2;
    int outputs = 2;
    std::string mode = "classical";
    int delayMs = 0;
    bool waveInputFirst = false;
    // Index 0 is the spectral port and index 1 the waveform port, even when waveInputFirst swaps
    // their positions.
    int inputRanks[2] = { 4, 3 };
    int outputRanks[2] = { 4, 3 };
    int specOutputFrames = -1;   // -1: as the input
    int waveOutputLength = -1;   // -1: the segment length
    std::string precision = "f32";
    bool failFirstCompile = false;
    ov_element_type_e portType = F32;

    // Rounds up to whole hops of 1024 samples: 343980 samples span 335.9 hops, and (343980 + 1023)
    // / 1024 gives 336.
    int frames() const { return (segmentLength + 1023) / 1024; }
};

// Finds name="value" by text search, not by parsing XML. The space in the key keeps a name from
// matching the tail of a longer one, and also means an attribute has to follow a plain space.
// Absent, empty and unterminated values all come back as an empty string, which the callers take
// as "keep the default".
std::string attribute (const std::string& text, const std::string& name)
{
    const auto key = " " + name + "=\"";
    const auto start = text.find (key);
    if (start == std::string::npos)
        return {};
    const auto from = start + key.size();
    const auto end = text.find ('"', from);
    return end == std::string::npos ? std::string() : text.substr (from, end - from);
}

// Text that does not begin with a number becomes 0 through atoi and replaces the default; only an
// absent or empty attribute leaves value alone.
void readInt (const std::string& text, const char* name, int& value)
{
    const auto found = attribute (text, name);
    if (! found.empty())
        value = std::atoi (found.c_str());
}

// Parses "4,3" style pairs. With a single number such as "5" only the first element changes and
// the second keeps its default.
void readPair (const std::string& text, const char* name, int (&values)[2])
{
    const auto found = attribute (text, name);
    if (! found.empty())
        std::sscanf (found.c_str(), "%d,%d", &values[0], &values[1]);
}

struct Port
{
    std::string name;
    std::vector<int64_t> dims;
};

// With the defaults this gives spec { 1, 4, 2048, 336 } and wave { 1, 2, 343980 }. The same list
// answers port queries and checks bound tensors, so a change here shifts both together.
std::vector<Port> inputPorts (const ModelDescription& m)
{
    Port spec { "spec", { 1, 2 * m.waveChannels, m.bins, m.frames() } };
    Port wave { "wave", { 1, m.waveChannels, m.segmentLength } };
    // Bends the rank without touching the leading dimensions: rank 3 cuts { 1, 4, 2048, 336 } to {
    // 1, 4, 2048 }, rank 5 appends a 1.
    spec.dims.resize (static_cast<size_t> (m.inputRanks[0]), 1);
    wave.dims.resize (static_cast<size_t> (m.inputRanks[1]), 1);
    std::vector<Port> ports = m.waveInputFirst ? std::vector<Port> { wave, spec } : std::vector<Port> { spec, wave };
    // A count of 1 drops the second port; a count of 3 adds one named "extra" with shape { 1 }.
    ports.resize (static_cast<size_t> (m.inputs), Port { "extra", { 1 } });
    return ports;
}

// The spectral output comes first whatever the input order is. Sources and channels share one
// dimension: by default 4 * 2 * 2 = 16 spectral planes, and 4 * 2 = 8 waveform rows.
std::vector<Port> outputPorts (const ModelDescription& m)
{
    const int frames = m.specOutputFrames > 0 ? m.specOutputFrames : m.frames();
    const int length = m.waveOutputLength > 0 ? m.waveOutputLength : m.segmentLength;
    Port spec { "spec_out", { 1, m.sources * 2 * m.waveChannels, m.bins, frames } };
    Port wave { "wave_out", { 1, m.sources * m.waveChannels, length } };
    spec.dims.resize (static_cast<size_t> (m.outputRanks[0]), 1);
    wave.dims.resize (static_cast<size_t> (m.outputRanks[1]), 1);
    std::vector<Port> ports { spec, wave };
    ports.resize (static_cast<size_t> (m.outputs), Port { "extra_out", { 1 } });
    return ports;
}

// An empty shape counts as one element, since the product starts at 1.
size_t elementsOf (const std::vector<int64_t>& dims)
{
    size_t count = 1;
    for (const auto d : dims)
        count *= static_cast<size_t> (d);
    return count;
}
} // namespace

struct ov_core
{
    // Counts only compilations that reach the refusal test in ov_core_compile_model, not every
    // compilation.
    int compiles = 0;
};

struct ov_model
{
    ModelDescription description;
    ov_core* core = nullptr;
};

// Holds its own copy of the port, so it stays usable after the model is freed.
struct ov_output_const_port
{
    Port port;
    ov_element_type_e type = F32;
};

struct ov_compiled_model
{
    ModelDescription description;
    int threads = 0;
    std::string precision;
};

struct ov_infer_request
{
    ModelDescription description;
    // Borrowed from the caller's tensors and indexed by port position, so which one is spectral
    // depends on waveInputFirst.
    const float* inputs[2] = { nullptr, nullptr };
    // One buffer per output port, sized when the request is created and not resized afterwards, so
    // output tensors obtained before an inference show its results.
    std::vector<std::vector<float>> outputs;
    StemSeparation::SpectrogramTransform transform;
};

// A view: data belongs to the host or to a request, and freeing the tensor leaves it untouched.
struct ov_tensor
{
    ov_element_type_e type = F32;
    std::vector<int64_t> dims;
    void* data = nullptr;
};

KORVO_EXPORT ov_status_e ov_get_openvino_version (ov_version_t* version)
{
    version->buildNumber = copyText (KORVO_STAND_IN_VERSION);
    version->description = copyText ("Korvo stand-in runtime");
    return ok;
}

// Nulling the pointers makes a second call harmless, as free accepts null.
KORVO_EXPORT void ov_version_free (ov_version_t* version)
{
    std::free (const_cast<char*> (version->buildNumber));
    std::free (const_cast<char*> (version->description));
    version->buildNumber = nullptr;
    version->description = nullptr;
}

KORVO_EXPORT ov_status_e ov_core_create (ov_core_t** core)
{
    *core = new ov_core;
    return ok;
}

KORVO_EXPORT void ov_core_free (ov_core_t* core)
{
    delete core;
}

KORVO_EXPORT ov_status_e ov_core_read_model (const ov_core_t* core, const char* xmlPath, const char* binPath, ov_model_t** model)
{
    std::ifstream xml (xmlPath);
    std::stringstream text;
    text << xml.rdbuf();
    const auto content = text.str();
    // The stream test catches a file that could not be opened; an empty or foreign file fails on
    // the missing marker instead.
    if (! xml || content.find ("<korvo-stand-in-model") == std::string::npos)
        return fail (std::string ("not a model this runtime reads: ") + xmlPath);
    // The weights only have to exist and be readable; their content is not used.
    if (binPath == nullptr || ::access (binPath, R_OK) != 0)
        return fail (std::string ("weights missing: ") + (binPath != nullptr ? binPath : ""));

    // Allocated after both checks, so the early returns have nothing to free.
    auto* made = new ov_model;
    made->core = const_cast<ov_core*> (core);
    auto& d = made->description;
    readInt (content, "segment", d.segmentLength);
    readInt (content, "wave-channels", d.waveChannels);
    readInt (content, "bins", d.bins);
    readInt (content, "sources", d.sources);
    readInt (content, "inputs", d.inputs);
    readInt (content, "outputs", d.outputs);
    readInt (content, "delay-ms", d.delayMs);
    readInt (content, "spec-output-frames", d.specOutputFrames);
    readInt (content, "wave-output-length", d.waveOutputLength);
    readPair (content, "input-ranks", d.inputRanks);
    readPair (content, "output-ranks", d.outputRanks);
    if (const auto mode = attribute (content, "mode"); ! mode.empty())
        d.mode = mode;
    if (const auto precision = attribute (content, "precision"); ! precision.empty())
        d.precision = precision;
    d.waveInputFirst = attribute (content, "input-order") == "wave-first";
    d.failFirstCompile = attribute (content, "fail-first-compile") == "1";
    if (attribute (content, "port-type") == "f16")
        d.portType = F16;
    *model = made;
    return ok;
}

KORVO_EXPORT void ov_model_free (ov_model_t* model)
{
    delete model;
}

KORVO_EXPORT ov_status_e ov_model_inputs_size (const ov_model_t* model, size_t* size)
{
    *size = static_cast<size_t> (model->description.inputs);
    return ok;
}

KORVO_EXPORT ov_status_e ov_model_outputs_size (const ov_model_t* model, size_t* size)
{
    *size = static_cast<size_t> (model->description.outputs);
    return ok;
}

// The port is a heap copy the caller releases with ov_output_const_port_free.
static ov_status_e portAt (const std::vector<Port>& ports, ov_element_type_e type, size_t index, ov_output_const_port_t** port)
{
    if (index >= ports.size())
        return fail ("no port at that index");
    *port = new ov_output_const_port { ports[index], type };
    return ok;
}

KORVO_EXPORT ov_status_e ov_model_const_input_by_index (const ov_model_t* model, size_t index, ov_output_const_port_t** port)
{
    return portAt (inputPorts (model->description), model->description.portType, index, port);
}

KORVO_EXPORT ov_status_e ov_model_const_output_by_index (const ov_model_t* model, size_t index, ov_output_const_port_t** port)
{
    return portAt (outputPorts (model->description), model->description.portType, index, port);
}

KORVO_EXPORT ov_status_e ov_port_get_any_name (const ov_output_const_port_t* port, char** name)
{
    *name = copyText (port->port.name);
    return ok;
}

KORVO_EXPORT void ov_output_const_port_free (ov_output_const_port_t* port)
{
    delete port;
}

KORVO_EXPORT ov_status_e ov_shape_create (int64_t rank, const int64_t* dims, ov_shape_t* shape)
{
    if (rank < 0 || (rank > 0 && dims == nullptr))
        return fail ("bad shape");
    shape->rank = rank;
    // Reserves at least one element, because malloc of zero bytes may return null. ov_shape_free
    // releases it with the matching free.
    shape->dims = static_cast<int64_t*> (std::malloc (sizeof (int64_t) * static_cast<size_t> (rank > 0 ? rank : 1)));
    std::copy (dims, dims + rank, shape->dims);
    return ok;
}

KORVO_EXPORT ov_status_e ov_shape_free (ov_shape_t* shape)
{
    std::free (shape->dims);
    shape->dims = nullptr;
    shape->rank = 0;
    return ok;
}

KORVO_EXPORT ov_status_e ov_const_port_get_shape (const ov_output_const_port_t* port, ov_shape_t* shape)
{
    return ov_shape_create (static_cast<int64_t> (port->port.dims.size()), port->port.dims.data(), shape);
}

// Reports the declared type, which "port-type" can turn into F16, while the tensors exchanged with
// a request stay F32.
KORVO_EXPORT ov_status_e ov_port_get_element_type (const ov_output_const_port_t* port, ov_element_type_e* type)
{
    *type = port->type;
    return ok;
}

KORVO_EXPORT ov_status_e ov_core_compile_model (const ov_core_t* core, const ov_model_t* model, const char* device,
                                                size_t propertyArgumentCount, ov_compiled_model_t** compiled, ...)
{
    if (device == nullptr || std::strcmp (device, "CPU") != 0)
        return fail ("only the CPU is known here");

    auto* made = new ov_compiled_model { model->description, 0, "f32" };
    bool threadsAsked = false;
    va_list arguments;
    va_start (arguments, compiled);
    // The count covers single strings, not pairs: one key with its value counts as 2. An odd count
    // leaves the last string unread, so va_arg never runs past a complete pair.
    for (size_t i = 0; i + 1 < propertyArgumentCount; i += 2)
    {
        const std::string key = va_arg (arguments, const char*);
        const std::string value = va_arg (arguments, const char*);
        if (key == "INFERENCE_NUM_THREADS")
        {
            threadsAsked = true;
            made->threads = std::atoi (value.c_str());
        }
    }
    va_end (arguments);

    auto* mutableCore = const_cast<ov_core*> (core);
    // The order of the conditions matters: the counter moves only for a fail-first model compiled
    // with a thread count. The first such attempt on a core is refused; a retry, with or without
    // the property, goes through.
    if (model->description.failFirstCompile && threadsAsked && mutableCore->compiles++ == 0)
    {
        delete made;
        return fail ("the thread count property is refused");
    }
    // Replaces the initial "f32", so ov_compiled_model_get_property reports the precision the
    // description names.
    made->precision = model->description.precision;
    *compiled = made;
    return ok;
}

// The value is a copy for the caller to release with ov_free. The thread count reads "0" when none
// was requested.
KORVO_EXPORT ov_status_e ov_compiled_model_get_property (const ov_compiled_model_t* compiled, const char* key, char** value)
{
    if (std::strcmp (key, "INFERENCE_PRECISION_HINT") == 0)
        *value = copyText (compiled->precision);
    else if (std::strcmp (key, "INFERENCE_NUM_THREADS") == 0)
        *value = copyText (std::to_string (compiled->threads));
    else
        return fail (std::string ("unknown property ") + key);
    return ok;
}

KORVO_EXPORT void ov_compiled_model_free (ov_compiled_model_t* compiled)
{
    delete compiled;
}

KORVO_EXPORT ov_status_e ov_compiled_model_create_infer_request (const ov_compiled_model_t* compiled, ov_infer_request_t** request)
{
    auto* made = new ov_infer_request;
    made->description = compiled->description;
    for (const auto& port : outputPorts (compiled->description))
        made->outputs.emplace_back (elementsOf (port.dims), 0.0f);
    *request = made;
    return ok;
}

KORVO_EXPORT void ov_infer_request_free (ov_infer_request_t* request)
{
    delete request;
}

// The dimensions are copied, so the shape may be freed right after; the host memory is not, and
// must outlive any inference that uses it.
KORVO_EXPORT ov_status_e ov_tensor_create_from_host_ptr (ov_element_type_e type, ov_shape_t shape, void* host, ov_tensor_t** tensor)
{
    if (host == nullptr || shape.rank < 0)
        return fail ("bad tensor");
    *tensor = new ov_tensor { type, std::vector<int64_t> (shape.dims, shape.dims + shape.rank), host };
    return ok;
}

KORVO_EXPORT void ov_tensor_free (ov_tensor_t* tensor)
{
    delete tensor;
}

KORVO_EXPORT ov_status_e ov_tensor_data (const ov_tensor_t* tensor, void** data)
{
    *data = tensor->data;
    return ok;
}

KORVO_EXPORT ov_status_e ov_infer_request_set_input_tensor_by_index (ov_infer_request_t* request, size_t index, const ov_tensor_t* tensor)
{
    const auto ports = inputPorts (request->description);
    // The request has two input slots even if the description declares more ports, hence the
    // separate limit of 2. Dimensions must match exactly, rank included.
    if (index >= 2 || index >= ports.size() || tensor->dims != ports[index].dims || tensor->type != F32)
        return fail ("the tensor does not fit the input");
    request->inputs[index] = static_cast<const float*> (tensor->data);
    return ok;
}

KORVO_EXPORT ov_status_e ov_infer_request_get_output_tensor_by_index (const ov_infer_request_t* request, size_t index, ov_tensor_t** tensor)
{
    if (index >= request->outputs.size())
        return fail ("no output at that index");
    // The tensor points into the request's buffer, so it is valid only as long as the request.
    const auto ports = outputPorts (request->description);
    *tensor = new ov_tensor { F32, ports[index].dims, const_cast<float*> (request->outputs[index].data()) };
    return ok;
}

KORVO_EXPORT ov_status_e ov_infer_request_infer (ov_infer_request_t* request)
{
    const auto& d = request->description;
    // Undoes the port order: with the waveform first, the spectral input sits in slot 1.
    const float* spec = request->inputs[d.waveInputFirst ? 1 : 0];
    const float* wave = request->inputs[d.waveInputFirst ? 0 : 1];
    if (spec == nullptr || wave == nullptr)
        return fail ("inputs not bound");

    // Runs before the mode is looked at, so a failing or crashing inference is delayed too.
    if (d.delayMs > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (d.delayMs));
    if (d.mode == "fail-infer")
        return fail ("the stand-in was told to fail");
    if (d.mode == "crash")
        std::abort();
    // pause returns once a signal handler has run, so the loop is what keeps the call stalled.
    if (d.mode == "hang")
        for (;;)
            ::pause();

    const int channels = d.waveChannels;
    const int frames = d.frames();
    const size_t L = static_cast<size_t> (d.segmentLength);
    const size_t plane = static_cast<size_t> (d.bins) * static_cast<size_t> (frames);
    auto& specOut = request->outputs[0];
    auto& waveOut = request->outputs[1];
    // The buffers survive from one inference to the next and some modes fill only part of them:
    // "oracle" leaves the spectral output at zero, "identity" the waveform output.
    std::fill (specOut.begin(), specOut.end(), 0.0f);
    std::fill (waveOut.begin(), waveOut.end(), 0.0f);
    // Shapes bent for the binding's checks never reach an inference.
    if (specOut.size() < static_cast<size_t> (d.sources * 2 * channels) * plane
        || waveOut.size() < static_cast<size_t> (d.sources * channels) * L)
        return fail ("outputs smaller than the model");

    if (d.mode == "oracle")
    {
        // Source 0 gets 0.1 of the input and source 3 gets 0.4, so swapped sources show up as a
        // wrong gain. Rows run source by source, then channel by channel: source 2, channel 1 is
        // row 5.
        for (int s = 0; s < d.sources; ++s)
            for (int c = 0; c < channels; ++c)
                for (size_t j = 0; j < L; ++j)
                    waveOut[static_cast<size_t> (s * channels + c) * L + j] = 0.1f * static_cast<float> (s + 1) * wave[static_cast<size_t> (c) * L + j];
        return ok;
    }

    if (d.mode == "identity")
    {
        // Source 0 owns the first 2 * channels planes, so one copy of the whole input fills
        // exactly its share.
        std::copy (spec, spec + static_cast<size_t> (2 * channels) * plane, specOut.begin());
        return ok;
    }

    // computeMasks reads four planes, that is two channels, and the transform fixes the number of
    // bins; other geometries are turned away before either is called.
    if (d.mode != "classical" || channels != 2 || d.bins != StemSeparation::SpectrogramTransform::bins)
        return fail ("mode " + d.mode + " cannot run on this geometry");

    std::vector<float> masks[StemSeparation::ClassicalSeparator::sourceCount];
    StemSeparation::ClassicalSeparator::computeMasks (spec, d.bins, frames, StemSeparation::SpectrogramTransform::fftSize,
                                                      44100.0, masks);
    for (int s = 0; s < d.sources; ++s)
        for (int p = 0; p < 2 * channels; ++p)
        {
            // p steps through left real, left imaginary, right real and right imaginary. The same
            // mask scales both parts of a bin, which keeps its phase. Source 2 with p = 1 writes
            // plane 2 * 4 + 1 = 9.
            const float* in = spec + static_cast<size_t> (p) * plane;
            float* out = specOut.data() + (static_cast<size_t> (s * 2 * channels + p)) * plane;
            const auto& mask = masks[s];
            for (size_t i = 0; i < plane; ++i)
                out[i] = mask[i] * in[i];
        }

    // What the spectral path cannot rebuild near the segment's edges goes to the waveform path,
    // shared equally, so the sources always add up to the segment.
    std::vector<float> rebuilt (L);
    for (int c = 0; c < channels; ++c)
    {
        // Rebuilds the unmasked mixture once per channel; as the masks sum to one, this equals the
        // sum of the sources' spectral parts.
        request->transform.inverse (spec + static_cast<size_t> (2 * c) * plane, spec + static_cast<size_t> (2 * c + 1) * plane,
                                    frames, d.segmentLength, rebuilt.data());
        for (int s = 0; s < d.sources; ++s)
        {
            float* out = waveOut.data() + static_cast<size_t> (s * channels + c) * L;
            // With a sample of 0.5 rebuilt as 0.3, each of four sources receives 0.05, and
            // together they restore the missing 0.2.
            for (size_t j = 0; j < L; ++j)
                out[j] = (wave[static_cast<size_t> (c) * L + j] - rebuilt[j]) / static_cast<float> (d.sources);
        }
    }
    return ok;
}

// Null means no call has failed on this thread yet. Otherwise the caller owns the copy and
// releases it with ov_free.
KORVO_EXPORT char* ov_get_last_err_msg (void)
{
    return lastError.empty() ? nullptr : copyText (lastError);
}

#ifndef KORVO_STAND_IN_WITHOUT_FREE
// Defining KORVO_STAND_IN_WITHOUT_FREE leaves this symbol out of the library, so a lookup by name
// does not find it.
KORVO_EXPORT void ov_free (const char* text)
{
    std::free (const_cast<char*> (text));
}
#endif
