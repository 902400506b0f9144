/*
 * vorl.h - interface of the printer maintenance plug-in.
 *
 * A host program loads libvorl.so, finds the entry points below by their
 * symbol names (dlsym) and drives three maintenance wizards: "Nozzle Check",
 * "Head Cleaning" and "Print Head Alignment". The plug-in owns the pages and
 * the printer byte streams; the host owns the window, the printer connection,
 * the resource files and the memory, all lent through HostServices.
 *
 * Valid C99 and C++. On 32-bit x86 every record below is a gap-free run of
 * 4-byte fields in the order given; other platforms keep the order with
 * natural alignment.
 *
 * Calling order:
 *   vorlGetVersion             any time, no context needed
 *   vorlInitialize             creates the one context
 *   vorlSetResource 1..5       slot roles below
 *   vorlGetCommandList(&n, 0)  n = 3, no context needed
 *   vorlGetCommandList(&n, l)  loads the catalogue, runs the init hooks,
 *                              localizes, fills l[0..2]
 *   vorlPerformCommand         once per click, until it returns null
 *   vorlRelease                frees the context; texts back to English
 *
 * Resource slots:
 *   1  image of the nozzle check sample "Cleaning needed"  (handed out unread)
 *   2  black horizontal alignment sheet data               (streamed raw)
 *   3  color horizontal alignment sheet data               (streamed raw)
 *   4  image of the nozzle check sample "Good"             (handed out unread)
 *   5  message catalogue                                   (read at each list)
 *
 * Calls without a context (or with the partial one a failed slot-array
 * allocation leaves): vorlSetResource and vorlGetCommandList with a list
 * return ERR_BAD_ARGUMENT; vorlPerformCommand returns null, sends nothing and
 * leaves the status as it was; nozzleCheckInit does nothing. No host service
 * is called then. A second vorlInitialize first releases the earlier context
 * exactly as vorlRelease does.
 *
 * Invalid choices written by the host (selectedButton outside the page's
 * buttons, selectedRadioButton outside the page's radio buttons when "Start"
 * is clicked, a picker value outside 1..7 that a settings writer reads): the
 * action sends nothing and vorlPerformCommand returns null with
 * STATUS_CANCEL.
 *
 * Threads: none. Call the plug-in from one thread at a time.
 *
 * Calls from inside a host service or the write callback: while
 * vorlInitialize, vorlSetResource, vorlGetCommandList (with a list),
 * vorlPerformCommand or vorlRelease is running, a call of any entry point
 * but vorlGetVersion changes nothing and calls no host service: the init
 * hooks return 0, vorlPerformCommand returns null and leaves the status as
 * it was, and every other entry point returns ERR_BAD_ARGUMENT (writing
 * nothing through its arguments). The running call then goes on as if the
 * refused call had not been made.
 */
#ifndef VORL_H
#define VORL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the entry points that return one. */
enum {
    RESULT_OK = 0,
    ERR_NO_MEMORY = -1001,    /* the host's memAlloc returned null */
    ERR_BAD_ARGUMENT = -1200, /* null pointer, slot outside 1..5, no context, or a running call */
    ERR_NO_CALLBACK = -1300   /* one of the seven host services is null */
};

/* The resource slots for vorlSetResource (see "Resource slots" above). */
enum {
    VORL_SLOT_SAMPLE_CLEANING = 1, /* image of the sample "Cleaning needed" */
    VORL_SLOT_SHEET_BLACK = 2,     /* black horizontal alignment sheet data */
    VORL_SLOT_SHEET_COLOR = 3,     /* color horizontal alignment sheet data */
    VORL_SLOT_SAMPLE_GOOD = 4,     /* image of the sample "Good" */
    VORL_SLOT_CATALOGUE = 5        /* message catalogue */
};

/* How many commands vorlGetCommandList hands out. */
#define VORL_COMMAND_COUNT 3

/* Status values reported through vorlPerformCommand's status argument. */
enum {
    STATUS_NONE = 0,         /* never reported */
    STATUS_CONTINUE = 1,     /* show the returned page */
    STATUS_FINISH = 2,       /* the command ended normally */
    STATUS_CANCEL = 3,       /* the user cancelled (or a choice was invalid) */
    STATUS_STREAM_ERROR = 4, /* a write through the callback failed */
    STATUS_NOZZLE_CHECK = 5, /* go on with command 1, the nozzle check */
    STATUS_HEAD_CLEANING = 6 /* go on with command 2, the head cleaning */
};

/* Filled by HostServices.getLocalTime. 8 bytes. */
typedef struct LocalTime {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t reserved; /* not read */
} LocalTime;

/*
 * Services the host lends the plug-in; copied by vorlInitialize, so the
 * table need not outlive the call. All seven services must be non-null.
 */
typedef struct HostServices {
    void *reserved; /* not read */
    /* A block of at least size bytes, or null. */
    void *(*memAlloc)(uint32_t size);
    /* Returns a block from memAlloc; called by vorlRelease and when a slot's
     * earlier path copy is no longer referenced. Result not read. */
    int32_t (*memFree)(void *block);
    /* Fills all six time fields of *time. Result not read. */
    int32_t (*getLocalTime)(LocalTime *time);
    /* A handle >= 0 for a readable file, negative on failure (also for a
     * null path: a slot that was never set). */
    int32_t (*resOpen)(const char *path);
    /* Places at most count bytes in buffer and returns how many; 0 or a
     * negative value ends the reading. */
    int32_t (*resRead)(int32_t handle, void *buffer, int32_t count);
    /* Never called; must be present. */
    int32_t (*resSeek)(int32_t handle, int32_t offset, int32_t whence);
    /* Called exactly once after each successful resOpen. Result not read. */
    int32_t (*resClose)(int32_t handle);
} HostServices;

/*
 * The host's write callback: offered length bytes, returns how many it
 * accepted (0 means "offer them again"), or a negative value on failure.
 * Expected to block until it can accept at least one byte.
 */
typedef int32_t (*VorlWriteCallback)(const uint8_t *bytes, int32_t length);

struct Parameter;

/* A page's action: runs the clicked button, returns the next page or null. */
typedef struct Parameter *(*VorlPerform)(struct Parameter *page, int32_t *status);

/* A numeric choice 1..7. The host writes value only. */
typedef struct Picker {
    const char *label;
    int32_t choiceCount;  /* 7 */
    int32_t defaultValue; /* 4 */
    int32_t value;        /* written by the host; 4 at load */
} Picker;

typedef struct Button {
    const char *label;
    const int32_t *status; /* the status reported when this button is clicked */
} Button;

/* A sample image: the host draws the file at path (null when unset). */
typedef struct Bitmap {
    const char *label;
    const char *path;
} Bitmap;

typedef struct RadioButton {
    const char *label;
    int32_t value;    /* the code the action sends for this choice */
    int32_t reserved; /* 0 */
} RadioButton;

/* One wizard page. The host writes selectedButton, selectedRadioButton and
 * picker values only; the plug-in never resets them. */
typedef struct Parameter {
    const char *message;
    int32_t pickerCount;
    Picker *pickers;
    int32_t buttonCount;
    Button *buttons;
    int32_t selectedButton;
    int32_t bitmapCount;
    Bitmap *bitmaps;
    VorlPerform perform;
    int32_t radioButtonCount;
    RadioButton *radioButtons;
    int32_t selectedRadioButton;
    int32_t reserved; /* 0 */
} Parameter;

typedef struct CommandHandler {
    int32_t id; /* 1 nozzle check, 2 head cleaning, 3 alignment */
    const char *name;
    Parameter *parameter; /* the first page */
} CommandHandler;

/*
 * Entry points. "A running call" below means a call made from inside a host
 * service or the write callback while another entry point runs (see above).
 */

/*
 * Writes the interface version, 2 through major and 0 through minor,
 * skipping a null pointer. Needs no context; allowed in a running call.
 */
void vorlGetVersion(int32_t *major, int32_t *minor);

/*
 * Creates the context, first releasing an earlier one as vorlRelease does.
 * text is copied (at most 255 bytes), services copied, language stored
 * unchecked (0 or a missing column: English).
 * Returns:
 *   RESULT_OK         the context exists
 *   ERR_BAD_ARGUMENT  text or services is null (nothing changed), or a
 *                     running call
 *   ERR_NO_CALLBACK   one of the seven services is null: no context, the
 *                     services are recorded, none is called
 *   ERR_NO_MEMORY     memAlloc returned null: for the context block, no
 *                     context; for the slot array, a partial context that
 *                     only vorlRelease undoes
 */
int32_t vorlInitialize(const char *text, const HostServices *services, int32_t language);

/*
 * Stores a copy of path in slot 1..5 (VORL_SLOT_...), replacing the slot's
 * earlier copy.
 * Returns:
 *   RESULT_OK         the slot holds the copy
 *   ERR_BAD_ARGUMENT  path is null, slot outside 1..5, no context (or a
 *                     partial one), or a running call: nothing changed
 *   ERR_NO_MEMORY     memAlloc returned null: the slot is now empty
 */
int32_t vorlSetResource(int32_t slot, const char *path);

/*
 * With list null: writes VORL_COMMAND_COUNT to *count; needs no context.
 * With a list of VORL_COMMAND_COUNT pointers: loads the catalogue of slot 5,
 * runs the init hooks, localizes and fills the list; *count is not written.
 * Returns:
 *   RESULT_OK         done (a catalogue that cannot be opened is no error)
 *   ERR_BAD_ARGUMENT  count is null, a list without a context (or with a
 *                     partial one), or a running call: nothing written
 */
int32_t vorlGetCommandList(int32_t *count, CommandHandler **list);

/*
 * Performs page with the choices the host wrote into it, sending the
 * clicked button's printer bytes through write.
 * Returns the next page to show, or null. *status is written only when the
 * page's action ran:
 *   page or null      with the clicked button's status (STATUS_...)
 *   null              with STATUS_STREAM_ERROR when a write failed
 *   null              with STATUS_CANCEL for an invalid choice (see above)
 * Returns null and leaves *status as it was when write, page or status is
 * null, without a context (or with a partial one), when the page has no
 * action, or in a running call; nothing is sent then.
 */
Parameter *vorlPerformCommand(VorlWriteCallback write, Parameter *page, int32_t *status);

/*
 * Returns every text to English, sets the sample image paths to null and
 * frees the context through memFree.
 * Returns:
 *   RESULT_OK         released, or there was no context
 *   ERR_BAD_ARGUMENT  a running call: nothing changed
 */
int32_t vorlRelease(void);

/*
 * Init hooks; vorlGetCommandList runs all three itself. Each returns 0.
 * nozzleCheckInit points the sample images at slots 4 and 1 as they are now
 * (nothing without a context or in a running call); the other two do
 * nothing.
 */
int32_t nozzleCheckInit(void);
int32_t headCleaningInit(void);
int32_t headAlignmentInit(void);

/* One-byte constants for the host; the plug-in itself reads none of them. */
extern const uint8_t ESC; /* 0x1B */
extern const uint8_t NUL; /* 0x00 */
extern const uint8_t SP;  /* 0x20 */
extern const uint8_t SOH; /* 0x01 */
extern const uint8_t LF;  /* 0x0A */

/* Types of the entry points, for hosts that look them up with dlsym. */
typedef void (*VorlGetVersionFn)(int32_t *, int32_t *);
typedef int32_t (*VorlInitializeFn)(const char *, const HostServices *, int32_t);
typedef int32_t (*VorlSetResourceFn)(int32_t, const char *);
typedef int32_t (*VorlGetCommandListFn)(int32_t *, CommandHandler **);
typedef Parameter *(*VorlPerformCommandFn)(VorlWriteCallback, Parameter *, int32_t *);
typedef int32_t (*VorlReleaseFn)(void);
typedef int32_t (*VorlInitHookFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* VORL_H */
