// Every language's table, as a page that has shown each of them once holds them: the tests switch
// languages without waiting for a table to load.
import { loadAllMessages } from '../src/i18n';

await loadAllMessages();
