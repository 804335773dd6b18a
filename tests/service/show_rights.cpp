// Prints the owner and the access list of a file or folder as SDDL, as the
// system gives them back.
//   show_rights PATH
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        return 2;
    }
    constexpr SECURITY_INFORMATION kWanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error =
        GetNamedSecurityInfoA(argv[1], SE_FILE_OBJECT, kWanted, nullptr, nullptr, nullptr, nullptr, &descriptor);
    char* text = nullptr;
    if (error != ERROR_SUCCESS ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, kWanted, &text, nullptr)) {
        std::printf("error=%lu\n", error != ERROR_SUCCESS ? error : GetLastError());
        return 1;
    }
    std::printf("%s\n", text);
    LocalFree(text);
    LocalFree(descriptor);
    return 0;
}
