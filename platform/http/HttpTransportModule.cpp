// The shared module that the input method loads after its start: the libcurl
// transport behind two plain entry points. Everything else in it is local to
// the module (the build hides the static libraries' symbols).

#include "platform/http/CurlHttpTransport.h"
#include "platform/http/HttpTransportModule.h"

extern "C" __attribute__((visibility("default"))) int quillHttpTransportModuleVersion()
{
    return quill::HttpTransportModuleArguments::kVersion;
}

extern "C" __attribute__((visibility("default"))) quill::HttpTransport *
quillCreateHttpTransport(const quill::HttpTransportModuleArguments &arguments)
{
    quill::setLogSink(arguments.logSink);
    return new quill::CurlHttpTransport(quill::CurlHttpTransport::Options{arguments.extraCaFile});
}
